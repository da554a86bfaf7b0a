#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <tuple>
#include <vector>

#include "credit_note_fixture.h"
#include "database/confirm_numbers.h"
#include "station_replies.h"
#include "text/number_text.h"

namespace si::dispatch::testing {
namespace {

using invoice::testing::NumberIn;
using invoice::testing::StoredRow;
using invoice::testing::TextIn;

// A key text of the invoice confirmed as 5, and whether it names that invoice: only a whole number does.
struct KeyText {
  const char* name;
  const char* text;
  bool namesFive;
};
const KeyText kKeyTexts[] = {
    {"Whole", "5", true},      {"PointZero", "5.0", true},         {"LeadingBlank", " 5", true},
    {"Exponent", "5e0", true}, {"JustAbove", "5.00000001", false}, {"JustBelow", "4.99999999", false},
    {"Huge", "1e300", false},  {"Negative", "-5", false},
};

void PrintTo(const KeyText& key, std::ostream* os) {
  *os << '"' << key.text << '"';
}

QByteArray Numbered(const char* token, int number) {
  return token + database::ConfirmNumberText(number).toLatin1();
}

// A request naming invoice INV/5 of outlet OUT1 in group G1 by its confirmation number.
struct KeyRequest {
  const char* name;
  bool invoiceSocket;
  // The request with `key` at the confirmation number, for `amount` (the invoice's whole balance).
  std::function<QByteArray(const QString& key, const QString& amount)> command;
  // The accepted reply when the counter hands out `number`.
  std::function<QByteArray(int number)> accepted;
  const char* refused;
  bool settles;               // an accepted request settles the invoice
  bool pendingSaved = false;  // a pending note CN1 of the amount is saved first
};

// Five invoices of one outlet and group posted by the intake, confirmed 1 to 5; each of the requests
// names the fifth by a key text. A text that is a whole number finds it, and the request's every step
// works on that invoice: a settling one moves its rows to the archive and counts it off the summary. Any
// other text finds no invoice: the request's refusal, and nothing written anywhere.
class FiveInvoicesTest : public CreditNoteWireTest {
 protected:
  // Posts the five invoices; the balance of each, as a station writes it.
  QString postFiveInvoices() {
    for (int k = 1; k <= 5; ++k) {
      auto posted = invoice::testing::RoadInvoice(
          QStringLiteral("INV/%1").arg(k),
          {invoice::testing::RoadLine(QStringLiteral("ITEM1"), 2, 1, 50, 10, 30)});
      posted.totalNetValue = 110;
      posted.totalTax = 10;
      EXPECT_EQ(postInvoice(posted), k);
    }
    const std::vector<StoredRow> five = numberedFive(rowsOf(cardTable()));
    EXPECT_EQ(five.size(), 1u);
    if (five.empty()) return {};
    const StoredRow& row = five.front();
    const double balance = NumberIn(row, "SalesAmount") + NumberIn(row, "TaxAmount") +
                           NumberIn(row, "DebetNoteAmount") - NumberIn(row, "PaymentAmount") -
                           NumberIn(row, "CreditNoteAmount");
    EXPECT_GT(balance, 0);
    return text::NumberTextTrimmed(balance);
  }

  static std::vector<StoredRow> numberedFive(const std::vector<StoredRow>& rows) {
    std::vector<StoredRow> kept;
    for (const StoredRow& row : rows) {
      if (NumberIn(row, "ServerConfirmNumber") == 5) kept.push_back(row);
    }
    return kept;
  }
};

class InvoiceKeyRowsTest : public FiveInvoicesTest,
                           public ::testing::WithParamInterface<std::tuple<int, KeyText>> {
 public:
  static const std::vector<KeyRequest>& Requests();
};

const std::vector<KeyRequest>& InvoiceKeyRowsTest::Requests() {
  static const std::vector<KeyRequest> requests = {
      {"Payment", false,
       [](const QString& key, const QString& amount) {
         return PaymentCommand(
             With(PaymentFields(),
                  {{201, "OUT1"}, {241, "INV/5"}, {301, amount}, {321, key}, {441, "45357"}, {461, "G1"}}));
       },
       [](int number) { return Numbered(kPaymentAccepted, number); }, kPaymentRefused, true},
      {"GiroClearance", false,
       [](const QString& key, const QString& amount) {
         return ClearanceCommand(
             With(ClearanceFields(),
                  {{1, "INV/5"}, {21, "45357"}, {41, amount}, {61, "G1"}, {81, "OUT1"}, {101, key}}));
       },
       [](int number) {
         return kPaymentAccepted + database::ConfirmNumberText(number).toLatin1().leftJustified(20, ' ') +
                QByteArray("42").leftJustified(20, ' ');
       },
       kPaymentRefused, true},
      {"CreditNote", true,
       [](const QString& key, const QString& amount) {
         return CreditNoteCommand(With(
             CreditNoteFields(), {{41, "OUT1"}, {121, "INV/5"}, {281, key}, {301, amount}, {1521, "G1"}}));
       },
       [](int number) { return Numbered("@@CNToPayInvoiceNumber-Accepted@@", number); }, kNoteRefused, true},
      {"DirectCreditNote", true,
       [](const QString& key, const QString& amount) {
         return DirectNoteCommand(
             With(DirectNoteFields(), {{1, "OUT1"}, {21, "G1"}, {41, key}, {61, amount}, {301, "INV/5"}}));
       },
       [](int) { return QByteArray(kAfterPendingAccepted); }, kDirectNoteRefused, true},
      {"PendingApply", true,
       [](const QString& key, const QString& amount) {
         return PendingApplyCommand(
             With(PendingApplyFields(), {{1, "OUT1"}, {21, "CN1"}, {41, key}, {61, amount}, {301, "INV/5"}}));
       },
       [](int) { return QByteArray(kAfterPendingAccepted); }, kApplyRefused, true, true},
      {"GiroRegistration", false,
       [](const QString& key, const QString& amount) {
         return RegistrationCommand(
             With(RegistrationFields(),
                  {{61, "OUT1"}, {171, amount}, {191, "INV/5"}, {231, key}, {251, "G1"}, {271, "45357"}}));
       },
       [](int number) { return Numbered(kPaymentAccepted, number); }, kPaymentRefused, false},
      {"GiroDenial", false,
       [](const QString& key, const QString&) {
         return DenyCommand(With(CancelFields(), {{61, "OUT1"}, {141, "INV/5"}, {181, "G1"}, {201, key}}));
       },
       [](int number) { return Numbered("@@DenyCBGAccepted@@", number); }, kDenyRefused, false},
      {"GiroCancellation", false,
       [](const QString& key, const QString&) {
         return CancelCommand(With(CancelFields(), {{61, "OUT1"}, {141, "INV/5"}, {181, "G1"}, {201, key}}));
       },
       [](int number) { return Numbered("@@CBGCancellationAccepted@@", number); }, kCancelRefused, false},
  };
  return requests;
}

TEST_P(InvoiceKeyRowsTest, AKeyTextIsReadOnceAsAWholeNumber) {
  const KeyRequest& request = Requests()[static_cast<size_t>(std::get<0>(GetParam()))];
  const KeyText& key = std::get<1>(GetParam());
  const QString amount = postFiveInvoices();
  ASSERT_FALSE(amount.isEmpty());

  auto client = request.invoiceSocket ? connectInvoice() : connect();
  if (request.pendingSaved) {
    const QByteArray saved = exchange(
        *client, PendingSaveCommand(With(
                     CreditNoteFields(),
                     {{21, "CN1"}, {41, "OUT1"}, {121, "INV/5"}, {281, "5"}, {301, amount}, {1521, "G1"}})));
    ASSERT_TRUE(saved.startsWith("@@CNToPayInvoiceNumber-Accepted@@")) << saved.toStdString();
  }
  const int counter = storedConfirmNumber();
  const auto before = everything();

  const QByteArray reply = exchange(*client, request.command(QString::fromLatin1(key.text), amount));

  const bool settled = key.namesFive && request.settles;
  const QByteArray expected = key.namesFive ? request.accepted(counter + 1) : QByteArray(request.refused);
  EXPECT_EQ(reply.toStdString(), expected.toStdString());
  EXPECT_EQ(storedConfirmNumber(), key.namesFive ? counter + 1 : counter);
  // A settled invoice left the card with the entry booked against it, and both stand in the archive;
  // the other four invoices stay, and the summary row counts one invoice fewer.
  const std::vector<StoredRow> card = rowsOf(cardTable());
  EXPECT_EQ(numberedFive(card).size(), settled ? 0u : 1u) << "rows of invoice 5 on the card";
  EXPECT_EQ(card.size(), settled ? 4u : 5u);
  const std::vector<StoredRow> archived = rowsOf(archiveTable(), true);
  EXPECT_EQ(archived.size(), settled ? 2u : 0u) << "archived rows";
  for (const StoredRow& row : archived) {
    EXPECT_EQ(NumberIn(row, "ServerConfirmNumber"), 5);
    EXPECT_EQ(TextIn(row, "NumberInv"), "INV/5");
    EXPECT_EQ(TextIn(row, "CustomerCode"), "OUT1");
  }
  const std::vector<StoredRow> summaryRows = rowsOf(summaryTable());
  ASSERT_EQ(summaryRows.size(), 1u);
  EXPECT_EQ(NumberIn(summaryRows[0], "NumberOfInvoice"), settled ? 4 : 5);
  if (!key.namesFive) {
    EXPECT_TRUE(everything() == before) << "a refused request writes nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(
    RequestsByKeyTexts, InvoiceKeyRowsTest,
    ::testing::Combine(::testing::Range(0, static_cast<int>(InvoiceKeyRowsTest::Requests().size())),
                       ::testing::ValuesIn(kKeyTexts)),
    [](const ::testing::TestParamInfo<std::tuple<int, KeyText>>& info) {
      return std::string(InvoiceKeyRowsTest::Requests()[static_cast<size_t>(std::get<0>(info.param))].name) +
             "_" + std::get<1>(info.param).name;
    });

// The writers that store such a key read it by the same rule: a re-sent AR sales line and a pending
// note keep a whole number, which the station's next request finds; any other text stores nothing.
class StoredKeyTest : public FiveInvoicesTest, public ::testing::WithParamInterface<KeyText> {};

TEST_P(StoredKeyTest, AReSentSalesLineKeepsItsKeyAsAWholeNumber) {
  const KeyText& key = GetParam();
  auto client = connect();
  // Invoice INV/R of 100 with 10 tax, as the station saw it confirmed.
  const QByteArray line = "@@Re-SendMissedARData@@" + Record(220, {{1, key.text},
                                                                   {21, "45300"},
                                                                   {41, "INV/R"},
                                                                   {61, "OUT1"},
                                                                   {81, "9"},
                                                                   {101, "REF1"},
                                                                   {121, "10"},
                                                                   {141, "30"},
                                                                   {161, "G1"},
                                                                   {181, "2024"},
                                                                   {201, "100"}})
                                                          .toLatin1();
  const auto before = everything();
  if (!key.namesFive) {
    client->send(line);
    EXPECT_TRUE(client->expectSilence());
    EXPECT_TRUE(everything() == before) << "a line that cannot be stored writes nothing";
    return;
  }
  EXPECT_EQ(exchange(*client, line), "@@ReSendARData-Accepted@@");
  const std::vector<StoredRow> card = rowsOf(cardTable());
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(NumberIn(card[0], "ServerConfirmNumber"), 5);
  // The station pays the invoice by the number it knows: found and settled.
  const int counter = storedConfirmNumber();
  EXPECT_EQ(
      exchange(*client,
               PaymentCommand(With(
                   PaymentFields(),
                   {{201, "OUT1"}, {241, "INV/R"}, {301, "110"}, {321, "5"}, {441, "45300"}, {461, "G1"}})))
          .toStdString(),
      Numbered(kPaymentAccepted, counter + 1).toStdString());
  EXPECT_TRUE(rowsOf(cardTable()).empty());
}

TEST_P(StoredKeyTest, APendingNoteKeepsItsInvoicesKeyAsAWholeNumber) {
  const KeyText& key = GetParam();
  ASSERT_EQ(postFiveInvoices(), "110");
  auto client = connectInvoice();
  const auto before = everything();
  const QByteArray saved = exchange(
      *client,
      PendingSaveCommand(
          With(CreditNoteFields(),
               {{21, "CN1"}, {41, "OUT1"}, {121, "INV/5"}, {281, key.text}, {301, "110"}, {1521, "G1"}})));
  if (!key.namesFive) {
    EXPECT_EQ(saved.toStdString(), kNoteRefused);
    EXPECT_TRUE(everything() == before) << "a refused note writes nothing";
    return;
  }
  ASSERT_TRUE(saved.startsWith("@@CNToPayInvoiceNumber-Accepted@@")) << saved.toStdString();
  const std::vector<StoredRow> pending = rowsOf(pendingCard());
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(NumberIn(pending[0], "ServerConfirmNumber"), 5);
  // Applied to the invoice it was kept for: the invoice is settled and the note used up.
  EXPECT_EQ(exchange(*client, PendingApplyCommand(With(PendingApplyFields(),
                                                       {{1, "OUT1"}, {21, "CN1"}, {41, "5"}, {61, "110"}}))),
            kAfterPendingAccepted);
  EXPECT_TRUE(rowsOf(pendingCard()).empty());
  EXPECT_EQ(rowsOf(archiveTable(), true).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(KeyTexts, StoredKeyTest, ::testing::ValuesIn(kKeyTexts),
                         [](const ::testing::TestParamInfo<KeyText>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace si::dispatch::testing
