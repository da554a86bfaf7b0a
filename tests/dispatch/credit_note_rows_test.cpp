#include <gtest/gtest.h>

#include <functional>

#include "credit_note_fixture.h"
#include "text/money.h"

namespace si::dispatch::testing {
namespace {

using invoice::testing::NumberIn;
using invoice::testing::StoredRow;
using invoice::testing::TextIn;

constexpr char kPayRefused[] = "@@ERRORSAVECN@@Unable to Accept Credit Note for this Invoice-Number.";
constexpr char kDirectRefused[] = "@@ERRORSAVECNAfterAR@@Unable to Accept CN DIrect for this Invoice-Number.";
constexpr char kUpdateAccepted[] = "@@CNToPayInvoiceNumberAfterPending-Accepted@@";

using CreditNoteRowsTest = CreditNoteWireTest;

// What one note must leave, computed by hand from the seeded invoice (sales 1000, tax 100, paid 300:
// a balance of 800) and its summary row (1 invoice).
struct NoteCase {
  const char* what;
  bool direct;
  QString amount;
  std::vector<std::pair<const char*, dao::Value>> invoiceChanges;
  bool settled;
  double invoiceSales, invoiceTax;  // as archived when settled
};

std::vector<StoredRow> OfCustomer(const std::vector<StoredRow>& rows, const QString& customer) {
  std::vector<StoredRow> kept;
  for (const StoredRow& row : rows) {
    if (TextIn(row, "CustomerCode") == customer || TextIn(row, "OutletCode") == customer) kept.push_back(row);
  }
  return kept;
}

TEST_F(CreditNoteRowsTest, NotesAgainstTheInvoiceLeaveTheRowsComputedByHand) {
  const NoteCase cases[] = {
      {"partial", false, "300", {}, false, 1000, 100},
      {"equal to the balance", false, "800", {}, true, 1000, 100},
      {"above the balance", false, "900", {}, true, 1000, 100},
      {"a balance rounding to 0.00", false, "799.996", {}, true, 1000, 100},
      {"an invoice row with negative sales",
       false,
       "10",
       {{"SalesAmount", dao::Value::dbl(-50)}},
       true,
       -50,
       100},
      {"direct, partial", true, "40", {}, false, 1000, 100},
      {"direct, equal to the balance", true, "800", {}, true, 1000, 100},
      {"direct, above the balance", true, "900.5", {}, true, 1000, 100},
  };
  // Each case has an outlet and invoice of its own.
  int k = 0;
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.what);
    ++k;
    const QString customer = QStringLiteral("K%1").arg(k);
    const QString number = QString::number(100 + k);
    auto changes = c.invoiceChanges;
    changes.push_back({"CustomerCode", dao::Value::text(customer)});
    changes.push_back({"ServerConfirmNumber", dao::Value::single(100 + k)});
    seedCard(changes);
    seedSummary({{"OutletCode", dao::Value::text(customer)}});
    // Taken to the cent as the request is read: every row and log of the note holds this value.
    const double amount = text::Cents(c.amount.toDouble());
    auto client = connectInvoice();
    const QByteArray reply =
        c.direct
            ? exchange(*client, DirectNoteCommand(
                                    With(DirectNoteFields(), {{1, customer}, {41, number}, {61, c.amount}})))
            : exchange(*client, CreditNoteCommand(With(CreditNoteFields(),
                                                       {{41, customer}, {281, number}, {301, c.amount}})));
    EXPECT_EQ(reply, c.direct ? QByteArray(kUpdateAccepted)
                              : "@@CNToPayInvoiceNumber-Accepted@@C/SI/000000" + QByteArray::number(k));
    EXPECT_EQ(storedConfirmNumber(), k);

    const auto card = OfCustomer(rowsOf(cardTable()), customer);
    const auto archive = OfCustomer(rowsOf(archiveTable(), true), customer);
    const auto& rows = c.settled ? archive : card;
    EXPECT_EQ(card.size(), c.settled ? 0u : 2u);
    EXPECT_EQ(archive.size(), c.settled ? 2u : 0u);
    ASSERT_EQ(rows.size(), 2u);
    const double entryDate = 45300;
    if (c.settled) {
      // The invoice row, told by its kind whatever its sales, keeps its sales, tax and what it was paid;
      // the credit stands once, on the entry.
      EXPECT_EQ(NumberIn(rows[0], "SalesAmount"), c.invoiceSales);
      EXPECT_EQ(NumberIn(rows[0], "TaxAmount"), c.invoiceTax);
      EXPECT_EQ(NumberIn(rows[0], "PaymentAmount"), 300);
      EXPECT_EQ(NumberIn(rows[0], "CreditNoteAmount"), 0);
      EXPECT_EQ(NumberIn(rows[1], "DateInv"), entryDate);
      EXPECT_EQ(TextIn(rows[1], "NumberInv"), "INV1");
      EXPECT_EQ(NumberIn(rows[0], "ToDayDate"), 45357);
    } else {
      EXPECT_EQ(NumberIn(rows[0], "CreditNoteAmount"), amount);
      EXPECT_EQ(NumberIn(rows[0], "PaymentAmount"), 300);
      EXPECT_EQ(NumberIn(rows[1], "TypeOfTRN"), c.direct ? 22 : 12);
      EXPECT_EQ(NumberIn(rows[1], "DateTRN"), entryDate);
      EXPECT_EQ(TextIn(rows[1], "NumberTRN"), "INV1");
      EXPECT_TRUE(rows[1].value(QStringLiteral("groupproduct")).isNull());
      EXPECT_EQ(NumberIn(rows[1], "SalesAmount"), 0);
      EXPECT_EQ(NumberIn(rows[1], "CreditTerm"), 0);
    }
    EXPECT_EQ(NumberIn(rows[1], "ServerConfirmNumber"), 100 + k);
    EXPECT_EQ(NumberIn(rows[1], "CreditNoteAmount"), amount);
    EXPECT_EQ(TextIn(rows[1], "ReferenceNumber"), c.direct ? "REFD" : "CN1");
    const QString documentName = c.direct ? QStringLiteral("AR-WS") : QStringLiteral("DOCCN");
    const double paymentDate = c.direct ? 45356 : 45357;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(TextIn(rows[i], "DocumentName"), documentName) << i;
      EXPECT_EQ(TextIn(rows[i], "DocumentNote"), "INV1") << i;
      EXPECT_EQ(NumberIn(rows[i], "PaymentDate"), paymentDate) << i;
    }

    const auto summaryRows = OfCustomer(rowsOf(summaryTable()), customer);
    ASSERT_EQ(summaryRows.size(), 1u);  // a row at 0 invoices stays
    EXPECT_EQ(NumberIn(summaryRows[0], "NumberOfInvoice"), c.settled ? 0 : 1);
    EXPECT_EQ(NumberIn(summaryRows[0], "CreditNoteAmount"), amount);
    EXPECT_EQ(NumberIn(summaryRows[0], "PaymentAmount"), 300);

    const auto log = OfCustomer(rowsOf(paymentLog(), true), customer);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(TextIn(log[0], "SIConfirmNumber"), "SRV1/SI/000000" + QString::number(k));
    EXPECT_EQ(NumberIn(log[0], "PaymentAmount"), amount);
    EXPECT_EQ(OfCustomer(rowsOf(creditNoteLog(), true), customer).size(), c.direct ? 1u : 0u);
  }
}

TEST_F(CreditNoteRowsTest, TheLogRowsOfANoteAgainstTheInvoice) {
  seedCard();
  seedSummary();
  auto client = connectInvoice();
  EXPECT_EQ(exchange(*client, CreditNoteCommand(CreditNoteFields())),
            "@@CNToPayInvoiceNumber-Accepted@@C/SI/0000001");
  // The deduction marker names the invoice the note pays.
  EXPECT_EQ(exchange(*client, CreditNoteCommand(With(CreditNoteFields(),
                                                     {{601, "$$DeductInvoice$$"}, {621, "INV-OTHER"}}))),
            "@@CNToPayInvoiceNumber-Accepted@@C/SI/0000002");
  const auto log = rowsOf(paymentLog(), true);
  ASSERT_EQ(log.size(), 2u);
  const std::pair<const char*, QString> texts[] = {{"TransactionNumber", "CN1"},
                                                   {"ReferenceNumber", "INV1"},
                                                   {"DocumentName", "Sales"},
                                                   {"DocumentNote", "INV1"},
                                                   {"CollectedBy", "S01"},
                                                   {"CustomerCode", "C1"},
                                                   {"CustomerType", "RETAIL"},
                                                   {"PayToInvoiceNumber", "INV1"},
                                                   {"SIConfirmNumber", "SRV1/SI/0000001"},
                                                   {"Division", "G1"}};
  for (const auto& [column, text] : texts) EXPECT_EQ(TextIn(log[0], column), text) << column;
  const std::pair<const char*, double> numbers[] = {
      {"DateTRN", 45350},           {"ReferenceDate", 45350}, {"CreditLimit", 9000},
      {"CreditRemain", 5000},       {"PaymentAmount", 300},   {"OriginalInvoiceValue", 1100},
      {"SalesInvoiceBalance", 800}, {"NewBalance", 500}};
  for (const auto& [column, number] : numbers) EXPECT_EQ(NumberIn(log[0], column), number) << column;
  EXPECT_EQ(TextIn(log[1], "PayToInvoiceNumber"), "INV-OTHER");
  EXPECT_EQ(TextIn(log[1], "SIConfirmNumber"), "SRV1/SI/0000002");
  // Two notes on one invoice: each credits the row and appends its own entry.
  const auto card = rowsOf(cardTable());
  ASSERT_EQ(card.size(), 3u);
  EXPECT_EQ(NumberIn(card[0], "CreditNoteAmount"), 600);
}

TEST_F(CreditNoteRowsTest, TheLogRowsOfADirectNote) {
  seedCard();
  seedSummary();
  auto client = connectInvoice();
  EXPECT_EQ(exchange(*client, DirectNoteCommand(DirectNoteFields())), kUpdateAccepted);
  const auto noteLog = rowsOf(creditNoteLog(), true);
  ASSERT_EQ(noteLog.size(), 1u);
  const std::pair<const char*, QString> noteTexts[] = {
      {"NumberTRN", "DCN1"},    {"DualAgreeNumber", "REFD"},
      {"CustomerCode", "C1"},   {"CustomerType", "RETAIL"},
      {"UnderSubRoute", "SR1"}, {"SalesmanCode", "S01"},
      {"Hierarchie", "COLL"},   {"Division", "G1                  "}};
  for (const auto& [column, text] : noteTexts) EXPECT_EQ(TextIn(noteLog[0], column), text) << column;
  const std::pair<const char*, double> noteNumbers[] = {
      {"ServerConfirmNumber", 1}, {"DateTRN", 45356},    {"TypeOfTRN", 22},
      {"CreditTerm", 30},         {"CreditRemain", 140}, {"NumberOfItems", 1},
      {"PaymentMethod", 1},       {"TermOfPayment", 2},  {"NominalValue", 40},
      {"AllDiscountValue", 0},    {"TaxValue", 0},       {"OtherFixDiscountValue", 0}};
  for (const auto& [column, number] : noteNumbers) EXPECT_EQ(NumberIn(noteLog[0], column), number) << column;

  const auto log = rowsOf(paymentLog(), true);
  ASSERT_EQ(log.size(), 1u);
  const std::pair<const char*, QString> texts[] = {
      {"TransactionNumber", "DCN1"}, {"ReferenceNumber", "REFD"},    {"DocumentName", "AR-WS"},
      {"DocumentNote", "INV1"},      {"CollectedBy", "COLL"},        {"CustomerCode", "C1"},
      {"CustomerType", "RETAIL"},    {"PayToInvoiceNumber", "INV1"}, {"SIConfirmNumber", "SRV1/SI/0000001"},
      {"Division", "$G1$"}};
  for (const auto& [column, text] : texts) EXPECT_EQ(TextIn(log[0], column), text) << column;
  const std::pair<const char*, double> numbers[] = {
      {"DateTRN", 45356},           {"ReferenceDate", 45356}, {"CreditLimit", 9000},
      {"CreditRemain", 100},        {"PaymentAmount", 40},    {"OriginalInvoiceValue", 1100},
      {"SalesInvoiceBalance", 800}, {"NewBalance", 760}};
  for (const auto& [column, number] : numbers) EXPECT_EQ(NumberIn(log[0], column), number) << column;
}

TEST_F(CreditNoteRowsTest, RefusalsWriteNothingTakeNoNumberAndTheSocketServesOn) {
  seedCard();
  seedCard({{"ServerConfirmNumber", dao::Value::single(9)},
            {"NumberTRN", dao::Value::text(QStringLiteral("INV9"))},
            {"TypeOfTRN", dao::Value::integer(16)},
            {"SalesAmount", dao::Value::dbl(0)}});
  seedCard({{"ServerConfirmNumber", dao::Value::single(11)},
            {"NumberTRN", dao::Value::text(QStringLiteral("PAY11"))},
            {"TypeOfTRN", dao::Value::integer(13)}});
  seedSummary();
  struct Case {
    const char* what;
    QByteArray command;
    const char* reply;
  };
  const Case cases[] = {
      {"unknown invoice", CreditNoteCommand(With(CreditNoteFields(), {{281, "8"}})), kPayRefused},
      {"a payment entry's number", CreditNoteCommand(With(CreditNoteFields(), {{281, "11"}})), kPayRefused},
      {"number 1 Or 1=1", CreditNoteCommand(With(CreditNoteFields(), {{281, "1 Or 1=1"}})), kPayRefused},
      {"number empty", CreditNoteCommand(With(CreditNoteFields(), {{281, ""}})), kPayRefused},
      {"number letters", CreditNoteCommand(With(CreditNoteFields(), {{281, "abc"}})), kPayRefused},
      {"customer with an apostrophe", CreditNoteCommand(With(CreditNoteFields(), {{41, "C1' Or '1'='1"}})),
       kPayRefused},
      {"direct, unknown invoice", DirectNoteCommand(With(DirectNoteFields(), {{41, "8"}})), kDirectRefused},
      {"direct, a row with SalesAmount 0", DirectNoteCommand(With(DirectNoteFields(), {{41, "9"}})),
       kDirectRefused},
      {"direct, number 1 Or 1=1", DirectNoteCommand(With(DirectNoteFields(), {{41, "1 Or 1=1"}})),
       kDirectRefused},
      {"direct, number empty", DirectNoteCommand(With(DirectNoteFields(), {{41, ""}})), kDirectRefused},
      {"direct, a salesman the log cannot hold",
       DirectNoteCommand(With(DirectNoteFields(), {{221, "S0123456789AB"}})), kDirectRefused},
      {"direct, a division of 19 characters",
       DirectNoteCommand(With(DirectNoteFields(), {{381, "DIVISION-NINETEEN19"}})), kDirectRefused},
  };
  const auto before = everything();
  auto client = connectInvoice();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(exchange(*client, c.command), c.reply);
    EXPECT_EQ(storedConfirmNumber(), 0);
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(invoiceService.slots().state(1).BusyFlag, 0);
  }
  EXPECT_EQ(exchange(*client, CreditNoteCommand(CreditNoteFields())),
            "@@CNToPayInvoiceNumber-Accepted@@C/SI/0000001");
}

// A failure at any step after the invoice was found takes the whole note back: both files as before,
// no number, the note's refusal.
TEST_F(CreditNoteRowsTest, AFailureAtAnyStepRollsTheWholeNoteBack) {
  struct Case {
    const char* what;
    bool direct;
    const char* amount;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"the archive refuses", false, "800",
       [&] {
         ASSERT_TRUE(
             history().execute("CREATE TABLE " + archiveTable() + " (ServerConfirmNumber Single)").ok());
       }},
      {"the payment log refuses", false, "100",
       [&] { ASSERT_TRUE(history().execute("CREATE TABLE " + paymentLog() + " (DateTRN DateTime)").ok()); }},
      {"the credit-note log refuses", true, "40",
       [&] {
         ASSERT_TRUE(history().execute("CREATE TABLE " + creditNoteLog() + " (DateTRN DateTime)").ok());
       }},
  };
  auto client = connectInvoice();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)history().dropTable(creditNoteLog());
    reseed();
    c.arrange();
    const auto before = everything();
    EXPECT_EQ(exchange(*client, c.direct ? DirectNoteCommand(With(DirectNoteFields(), {{61, c.amount}}))
                                         : CreditNoteCommand(With(CreditNoteFields(), {{301, c.amount}}))),
              c.direct ? kDirectRefused : kPayRefused);
    EXPECT_EQ(storedConfirmNumber(), 0);
    EXPECT_EQ(everything(), before);
  }
}

TEST_F(CreditNoteRowsTest, ACardOfAnOlderLayoutGetsThePaymentColumnsBeforeTheNote) {
  ASSERT_TRUE(
      summary()
          .execute(
              "CREATE TABLE " + cardTable() +
              " (ServerConfirmNumber Single, DateTRN DateTime, NumberTRN Text(20), CustomerCode Text(20),"
              " TypeOfTRN Integer, SalesAmount Double, PaymentAmount Double, CreditNoteAmount Double,"
              " DebetNoteAmount Double, TaxAmount Double, CreditTerm Integer, GroupProduct Text(12))")
          .ok());
  addRow(summary(), cardTable(),
         {{"ServerConfirmNumber", dao::Value::single(7)},
          {"DateTRN", dao::Value::date(45300)},
          {"CustomerCode", dao::Value::text(QStringLiteral("C1"))},
          {"NumberTRN", dao::Value::text(QStringLiteral("INV1"))},
          {"TypeOfTRN", dao::Value::integer(9)},
          {"SalesAmount", dao::Value::dbl(1000)},
          {"TaxAmount", dao::Value::dbl(100)},
          {"PaymentAmount", dao::Value::dbl(300)},
          {"CreditNoteAmount", dao::Value::dbl(0)}});
  auto client = connectInvoice();
  EXPECT_EQ(exchange(*client, CreditNoteCommand(CreditNoteFields())),
            "@@CNToPayInvoiceNumber-Accepted@@C/SI/0000001");
  const auto card = rowsOf(cardTable());
  ASSERT_EQ(card.size(), 2u);
  EXPECT_EQ(NumberIn(card[0], "PaymentDate"), 45357);
  EXPECT_EQ(TextIn(card[1], "ReferenceNumber"), "CN1");
}

TEST_F(CreditNoteRowsTest, AnApostropheInATextFieldIsPlainData) {
  seedCard();
  seedSummary();
  auto client = connectInvoice();
  EXPECT_EQ(exchange(*client, CreditNoteCommand(With(CreditNoteFields(), {{21, "O'BRIEN"}, {401, "D'OC"}}))),
            "@@CNToPayInvoiceNumber-Accepted@@C/SI/0000001");
  const auto card = rowsOf(cardTable());
  ASSERT_EQ(card.size(), 2u);
  EXPECT_EQ(TextIn(card[1], "ReferenceNumber"), "O'BRIEN");
  EXPECT_EQ(TextIn(card[1], "DocumentName"), "D'OC");
}

TEST_F(CreditNoteRowsTest, WithoutASummaryRowTheNoteIsAcceptedAndNoneIsCreated) {
  seedCard();
  seedSummary({{"GroupProductCode", dao::Value::text(QStringLiteral("G2"))}});
  auto client = connectInvoice();
  EXPECT_EQ(exchange(*client, CreditNoteCommand(CreditNoteFields())),
            "@@CNToPayInvoiceNumber-Accepted@@C/SI/0000001");
  EXPECT_EQ(exchange(*client, DirectNoteCommand(DirectNoteFields())), kUpdateAccepted);
  const auto summaryRows = rowsOf(summaryTable());
  ASSERT_EQ(summaryRows.size(), 1u);
  EXPECT_EQ(NumberIn(summaryRows[0], "CreditNoteAmount"), 0);
  EXPECT_EQ(NumberIn(rowsOf(cardTable())[0], "CreditNoteAmount"), 340);
}

TEST_F(CreditNoteRowsTest, WithoutACurrentWeekNotesAreRefusedAndNothingIsCreated) {
  seedCard();
  seedSummary();
  const auto before = everything();
  period.LocalPeriodWeek = 0;
  auto client = connectInvoice();
  EXPECT_EQ(exchange(*client, CreditNoteCommand(CreditNoteFields())), kPayRefused);
  EXPECT_EQ(exchange(*client, DirectNoteCommand(DirectNoteFields())), kDirectRefused);
  EXPECT_EQ(storedConfirmNumber(), 0);
  period.LocalPeriodWeek = 2;
  EXPECT_EQ(everything(), before);
}

TEST_F(CreditNoteRowsTest, FollowUpsRepeatTheSlotsLastReplyAndDoNothingElse) {
  seedCard();
  seedSummary();
  auto client = connectInvoice();
  // Nothing to repeat on a slot that never had a note.
  client->send("@@SendCNToPayInvoiceNumber-FoUp@@");
  EXPECT_TRUE(client->expectSilence());
  client->send("@@SendCNDirect-FoUp@@");
  EXPECT_TRUE(client->expectSilence());

  EXPECT_EQ(exchange(*client, CreditNoteCommand(With(CreditNoteFields(), {{281, "8"}}))), kPayRefused);
  EXPECT_EQ(exchange(*client, "@@SendCNToPayInvoiceNumber-FoUp@@"), kPayRefused);
  EXPECT_EQ(exchange(*client, CreditNoteCommand(CreditNoteFields())),
            "@@CNToPayInvoiceNumber-Accepted@@C/SI/0000001");
  EXPECT_EQ(exchange(*client, "@@SendCNToPayInvoiceNumber-FoUp@@"),
            "@@CNToPayInvoiceNumber-Accepted@@C/SI/0000001");
  EXPECT_EQ(exchange(*client, DirectNoteCommand(With(DirectNoteFields(), {{41, "8"}}))), kDirectRefused);
  EXPECT_EQ(exchange(*client, "@@SendCNDirect-FoUp@@"), kDirectRefused);
  // The direct note's refusal does not change what the other follow-up repeats.
  EXPECT_EQ(exchange(*client, "@@SendCNToPayInvoiceNumber-FoUp@@"),
            "@@CNToPayInvoiceNumber-Accepted@@C/SI/0000001");
  EXPECT_EQ(exchange(*client, DirectNoteCommand(DirectNoteFields())), kUpdateAccepted);
  const auto card = rowsOf(cardTable());

  client->close();
  ASSERT_TRUE(h.pumpUntil([&] { return invoiceService.clientCount() == 0; }));
  auto again = connectInvoice();
  EXPECT_EQ(exchange(*again, "@@SendCNDirect-FoUp@@"), kUpdateAccepted);
  EXPECT_EQ(exchange(*again, "@@SendCNToPayInvoiceNumber-FoUp@@"),
            "@@CNToPayInvoiceNumber-Accepted@@C/SI/0000001");
  EXPECT_EQ(storedConfirmNumber(), 2);
  EXPECT_EQ(rowsOf(cardTable()), card);
  EXPECT_EQ(invoiceService.slots().state(1).BusyFlag, 0);
}

}  // namespace
}  // namespace si::dispatch::testing
