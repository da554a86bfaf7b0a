#include <gtest/gtest.h>

#include <set>

#include "credit_note_fixture.h"

namespace si::dispatch::testing {
namespace {

using invoice::testing::StoredRow;
using invoice::testing::TextIn;

constexpr char kPayAccepted[] = "@@CNToPayInvoiceNumber-Accepted@@";
constexpr char kPayRefused[] = "@@ERRORSAVECN@@Unable to Accept Credit Note for this Invoice-Number.";
constexpr char kUpdateAccepted[] = "@@CNToPayInvoiceNumberAfterPending-Accepted@@";

// The number at the end of a confirmation number text ("C/SI/0000012" gives 12).
int NumberAtEnd(const QString& text) {
  return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1).toInt();
}

std::vector<StoredRow> OfCustomer(const std::vector<StoredRow>& rows, const QString& customer) {
  std::vector<StoredRow> kept;
  for (const StoredRow& row : rows) {
    if (TextIn(row, "CustomerCode") == customer) kept.push_back(row);
  }
  return kept;
}

using CreditNoteGroupTest = CreditNoteWireTest;

TEST_F(CreditNoteGroupTest, NotesOfSeveralClientsQueuedTogetherCommitTogetherAndARefusalStaysItsOwn) {
  // Each client its own outlet and invoice (confirmation number 100 + k); the third names an invoice
  // that does not exist, so its booking is refused inside the group.
  enum class Kind { Note, Direct, PendingSave };
  struct Station {
    Kind kind;
    QString customer;
    QString invoiceNumber;
    std::unique_ptr<test::WireClient> client;
  };
  const std::pair<Kind, int> plan[] = {
      {Kind::Note, 101}, {Kind::Direct, 102}, {Kind::Note, 999}, {Kind::PendingSave, 104}, {Kind::Note, 105}};
  std::vector<Station> stations;
  int k = 0;
  for (const auto& [kind, invoice] : plan) {
    ++k;
    const QString customer = QStringLiteral("K%1").arg(k);
    seedCard({{"CustomerCode", dao::Value::text(customer)}, {"ServerConfirmNumber", dao::Value::single(100 + k)}});
    seedSummary({{"OutletCode", dao::Value::text(customer)}});
    stations.push_back({kind, customer, QString::number(invoice), connectInvoice()});
    ASSERT_TRUE(stations.back().client);
  }
  const int before = storedConfirmNumber();
  const qint64 commitsBefore = groupCommit.commits();
  const qint64 postingsBefore = groupCommit.postings();

  for (Station& s : stations) {
    const QString amount = QStringLiteral("50");
    switch (s.kind) {
      case Kind::Note:
        s.client->queue(CreditNoteCommand(
            With(CreditNoteFields(), {{41, s.customer}, {281, s.invoiceNumber}, {301, amount}})));
        break;
      case Kind::Direct:
        s.client->queue(DirectNoteCommand(
            With(DirectNoteFields(), {{1, s.customer}, {41, s.invoiceNumber}, {61, amount}})));
        break;
      case Kind::PendingSave:
        s.client->queue(PendingSaveCommand(
            With(CreditNoteFields(), {{41, s.customer}, {281, s.invoiceNumber}, {301, amount}})));
        break;
    }
  }
  std::vector<QByteArray> replies;
  for (Station& s : stations) replies.push_back(s.client->nextReply().value_or("<none>"));

  EXPECT_EQ(groupCommit.postings() - postingsBefore, 5);
  EXPECT_LT(groupCommit.commits() - commitsBefore, 5) << "every note committed alone";

  // Four notes booked: they took the next four numbers, each once, and each reply carries its own.
  EXPECT_EQ(storedConfirmNumber(), before + 4);
  const std::vector<StoredRow> log = rowsOf(paymentLog(), true);
  std::multiset<int> numbers;
  for (std::size_t i = 0; i < stations.size(); ++i) {
    SCOPED_TRACE(i);
    const Station& s = stations[i];
    const std::vector<StoredRow> logged = OfCustomer(log, s.customer);
    if (s.invoiceNumber == QStringLiteral("999")) {
      EXPECT_EQ(replies[i], kPayRefused);
      EXPECT_TRUE(logged.empty());
      EXPECT_EQ(OfCustomer(rowsOf(cardTable()), s.customer).size(), 1u) << "the refused note wrote";
      continue;
    }
    if (s.kind == Kind::Direct) {
      EXPECT_EQ(replies[i], kUpdateAccepted);
      ASSERT_EQ(logged.size(), 1u);
      numbers.insert(NumberAtEnd(TextIn(logged[0], "SIConfirmNumber")));
      continue;
    }
    ASSERT_TRUE(replies[i].startsWith(kPayAccepted)) << replies[i].toStdString();
    const int replied = NumberAtEnd(QString::fromLatin1(replies[i].mid(qsizetype(sizeof kPayAccepted) - 1)));
    numbers.insert(replied);
    if (s.kind == Kind::Note) {
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_EQ(NumberAtEnd(TextIn(logged[0], "SIConfirmNumber")), replied);
      EXPECT_EQ(OfCustomer(rowsOf(cardTable()), s.customer).size(), 2u);
    } else {
      EXPECT_EQ(OfCustomer(rowsOf(pendingCard()), s.customer).size(), 1u);
    }
  }
  EXPECT_EQ(numbers, (std::multiset<int>{before + 1, before + 2, before + 3, before + 4}));
}

}  // namespace
}  // namespace si::dispatch::testing
