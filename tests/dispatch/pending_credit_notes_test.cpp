/*
 * Drives pending credit-note commands over the invoice socket and checks the tables they leave
 * behind. A pending save writes one row to the pending card, folds its amount into a per-outlet,
 * per-group pending summary and replies with a C/SI number. A list request streams the matching
 * rows one message at a time. A pending apply moves credit onto a seeded invoice, its summary and
 * the payment log, and every refused command must leave all stored data and the confirmation
 * counter unchanged.
 */
#include <gtest/gtest.h>

#include "credit_note_fixture.h"

namespace si::dispatch::testing {
namespace {

using namespace std::chrono_literals;
using invoice::testing::NumberIn;
using invoice::testing::TextIn;

// Reply to an apply that took effect; each case's expected reply is compared with it to decide
// whether a second confirmation number and a log row are expected.
constexpr char kUpdateAccepted[] = "@@CNToPayInvoiceNumberAfterPending-Accepted@@";
constexpr char kApplyRefused[] =
    "@@ERRORSAVECNAfterAR@@Unable to Accept Credit Note for this Invoice-Number.";
constexpr char kNoRecords[] = "@@AllDetailsSIPending-NoRecords@@";

using PendingCreditNotesTest = CreditNoteWireTest;

// Fits text to the 20-character field width of list requests and replies: F("C1") is C1 plus 18
// blanks, and the third argument cuts a longer text to its first 20 characters.
QString F(const QString& text) {
  return text.leftJustified(20, QLatin1Char(' '), true);
}

TEST_F(PendingCreditNotesTest, ASaveWritesThePendingRowAndSumWithANumberOfItsOwn) {
  auto client = connectInvoice();
  EXPECT_EQ(exchange(*client, PendingSaveCommand(CreditNoteFields())),
            "@@CNToPayInvoiceNumber-Accepted@@C/SI/0000001");
  // The alternative amount replaces the one at 301.
  EXPECT_EQ(exchange(*client, PendingSaveCommand(With(CreditNoteFields(), {{1541, "250"}, {281, "8"}}))),
            "@@CNToPayInvoiceNumber-Accepted@@C/SI/0000002");
  // A follow-up request takes no new number; it repeats the reply of the latest save.
  EXPECT_EQ(exchange(*client, "@@SendCNToPayInvoiceNumber-FoUp@@"),
            "@@CNToPayInvoiceNumber-Accepted@@C/SI/0000002");

  const auto pending = rowsOf(pendingCard());
  ASSERT_EQ(pending.size(), 2u);
  const std::pair<const char*, QString> texts[] = {{"NumberTRN", "INV1"},      {"CustomerCode", "C1"},
                                                   {"ReferenceNumber", "CN1"}, {"DocumentName", "DOCCN"},
                                                   {"DocumentNote", "INV1"},   {"GroupProduct", "G1"}};
  for (const auto& [column, text] : texts) EXPECT_EQ(TextIn(pending[0], column), text) << column;
  const std::pair<const char*, double> numbers[] = {
      {"ServerConfirmNumber", 7}, {"DateTRN", 45350},   {"TypeOfTRN", 12},         {"PaymentDate", 45357},
      {"SalesAmount", 0},         {"PaymentAmount", 0}, {"CreditNoteAmount", 300}, {"CreditTerm", 0}};
  for (const auto& [column, number] : numbers) EXPECT_EQ(NumberIn(pending[0], column), number) << column;
  // The second save's 250 replaced the default 300, and its row carries the next server
  // confirmation number.
  EXPECT_EQ(NumberIn(pending[1], "CreditNoteAmount"), 250);
  EXPECT_EQ(NumberIn(pending[1], "ServerConfirmNumber"), 8);

  const auto sums = rowsOf(pendingSummary());
  ASSERT_EQ(sums.size(), 1u);
  const std::pair<const char*, QString> sumTexts[] = {{"OutletCode", "C1"},
                                                      {"SubRouteCode", "SR1"},
                                                      {"SalesmanCode", "S01"},
                                                      {"GroupProductCode", "G1"},
                                                      {"OutletType", "RETAIL"}};
  for (const auto& [column, text] : sumTexts) EXPECT_EQ(TextIn(sums[0], column), text) << column;
  // Both saves share outlet C1 and group G1, so they fold into one summary row: 300 + 250 = 550,
  // with NumberOfInvoice still 1.
  EXPECT_EQ(NumberIn(sums[0], "NumberOfInvoice"), 1);
  EXPECT_EQ(NumberIn(sums[0], "CreditNoteAmount"), 550);
  // Nothing of it reaches the AR card or a log.
  EXPECT_TRUE(rowsOf(cardTable()).empty());
  EXPECT_TRUE(rowsOf(paymentLog(), true).empty());
}

TEST_F(PendingCreditNotesTest, ASaveThatDoesNotFitOrFindsNoWeekIsRefusedWhole) {
  auto client = connectInvoice();
  const QByteArray refused = "@@ERRORSAVECN@@Unable to Accept Credit Note for this Invoice-Number.";
  // The pending summary's OutletCode holds 12 characters.
  EXPECT_EQ(exchange(*client, PendingSaveCommand(With(CreditNoteFields(), {{41, "OUTLET-THIRTEEN"}}))),
            refused);
  // With no local week the save is refused too; the week is set back to 2 before the checks below.
  period.LocalPeriodWeek = 0;
  EXPECT_EQ(exchange(*client, PendingSaveCommand(CreditNoteFields())), refused);
  period.LocalPeriodWeek = 2;
  EXPECT_EQ(storedConfirmNumber(), 0);
  EXPECT_TRUE(rowsOf(pendingCard()).empty());
  EXPECT_TRUE(rowsOf(pendingSummary()).empty());
}

TEST_F(PendingCreditNotesTest, TheListSendsEachRowOnceThenTheEnd) {
  auto client = connectInvoice();
  // A list request is two 20-character fields, customer then group; with nothing saved, the only
  // reply is the no-records message.
  client->send("@@GetAllARCardPending@@" + F("C1").toLatin1() + F("G1").toLatin1());
  EXPECT_EQ(client->nextReply(), QByteArray(kNoRecords));
  EXPECT_TRUE(rowsOf(pendingCard()).empty());  // nothing created

  // Three saves: one dated 45351 with note CN2, one with amount 12.5, and one in group G2, which a
  // G1 list leaves out.
  exchange(*client, PendingSaveCommand(With(CreditNoteFields(), {{1, "45351"}, {21, "CN2"}})));
  exchange(*client, PendingSaveCommand(With(CreditNoteFields(), {{301, "12.5"}})));
  exchange(*client, PendingSaveCommand(With(CreditNoteFields(), {{1521, "G2"}})));
  // The row dated 45350 is sent first, though it was saved after the 45351 row.
  const QByteArray first =
      "@@SendingDetailsSIPending@@" +
      (F("45350") + F("INV1") + F("CN1") + F("0") + F("0") + F("12.5") + F("0") + F("0") + F("0")).toLatin1();
  const QByteArray second =
      "@@SendingDetailsSIPending@@" +
      (F("45351") + F("INV1") + F("CN2") + F("0") + F("0") + F("300") + F("0") + F("0") + F("0")).toLatin1();
  // 27 prefix characters plus nine 20-character fields: 27 + 9 × 20 = 207.
  ASSERT_EQ(first.size(), 207);

  // The customer is sent as lower-case c1 and still matches the rows saved under C1.
  client->send("@@GetAllARCardPending@@" + F("c1").toLatin1() + F("G1").toLatin1());
  EXPECT_EQ(client->nextReply(), first);
  client->send("(ItemList-Accepted)");
  EXPECT_EQ(client->nextReply(), second);
  client->send("@@AllDetailsSIisAccepted@@");
  // The end message repeats the last row after its own prefix.
  EXPECT_EQ(client->nextReply(), "@@AllDetailsSIPending-EOF@@" + second);

  // A client that never acknowledges gets every row once, a watchdog period apart, then the end.
  client->send("@@GetAllARCardPending@@" + F("C1").toLatin1() + F("G1").toLatin1());
  EXPECT_EQ(client->nextReply(), first);
  // With no acknowledgement nothing comes until the harness clock moves; each 3701 ms advance then
  // releases the next message.
  EXPECT_TRUE(client->expectSilence());
  h.advance(3701ms);
  EXPECT_EQ(client->nextReply(), second);
  h.advance(3701ms);
  EXPECT_EQ(client->nextReply(), "@@AllDetailsSIPending-EOF@@" + second);
  EXPECT_TRUE(client->expectSilence());

  // Closed during the list: no end message, nothing left running.
  client->send("@@GetAllARCardPending@@" + F("C1").toLatin1() + F("G1").toLatin1());
  EXPECT_EQ(client->nextReply(), first);
  client->close();
  ASSERT_TRUE(h.pumpUntil([&] { return invoiceService.clientCount() == 0; }));
}

TEST_F(PendingCreditNotesTest, AnApplicationWhoseLogRefusesTakesNothing) {
  seedCard();
  seedSummary();
  auto client = connectInvoice();
  ASSERT_EQ(exchange(*client, PendingSaveCommand(CreditNoteFields())),
            "@@CNToPayInvoiceNumber-Accepted@@C/SI/0000001");
  // Gives the payment log a table with only a DateTRN column, so the apply cannot write its log
  // row.
  ASSERT_TRUE(history().execute("CREATE TABLE " + paymentLog() + " (DateTRN DateTime)").ok());
  const auto before = everything();
  // Settling, so the archive move is taken back too.
  EXPECT_EQ(exchange(*client, PendingApplyCommand(With(PendingApplyFields(), {{61, "800"}}))), kApplyRefused);
  // Only the save's number stays taken; the failed apply keeps none.
  EXPECT_EQ(storedConfirmNumber(), 1);
  EXPECT_EQ(everything(), before);
}

// Each case: the pending note CN1 of 300 (group G1 unless given), then one application to the seeded
// invoice (balance 800).
struct ApplyCase {
  const char* what;
  std::vector<Field> saveChanges;
  std::vector<Field> applyChanges;
  const char* reply;
  int pendingRows;       // left in PendingDetailARCard
  double pendingLeft;    // its CreditNoteAmount
  double invoiceCredit;  // the invoice row's CreditNoteAmount (card or archive)
  // The invoice is paid off, so its rows are expected only in the archive, and the G1 summary's
  // NumberOfInvoice is expected at 0.
  bool settled;
  double g1Credit, g2Credit;  // the summary rows of G1 and G2
};

TEST_F(PendingCreditNotesTest, ApplicationsInPartExactlyAndBeyond) {
  // In part, the default apply moves 100 of the note's 300, leaving 200 pending and crediting 100
  // to the invoice and its G1 summary; paying 800 leaves 300 - 800 = -500 pending.
  const ApplyCase cases[] = {
      {"in part", {}, {}, kUpdateAccepted, 1, 200, 100, false, 100, 0},
      {"exactly what is left", {}, {{61, "300"}}, kUpdateAccepted, 0, 0, 300, false, 300, 0},
      {"beyond it", {}, {{61, "350"}}, kUpdateAccepted, 1, -50, 350, false, 350, 0},
      {"settling the invoice", {}, {{61, "800"}}, kUpdateAccepted, 1, -500, 0, true, 800, 0},
      // The summary takes the note where the card does: in the invoice's group (G1).
      {"a note kept in another group", {{1521, "G2"}}, {}, kUpdateAccepted, 1, 200, 100, false, 100, 0},
      {"no such pending note", {}, {{21, "CN9"}}, kApplyRefused, 1, 300, 0, false, 0, 0},
      {"no such invoice", {}, {{41, "8"}}, kApplyRefused, 1, 300, 0, false, 0, 0},
      {"a number that is none", {}, {{41, "7 Or 1=1"}}, kApplyRefused, 1, 300, 0, false, 0, 0},
  };
  // k gives each case its own customer P1, P2, … and invoice number 201, 202, …, so rows left by
  // earlier cases in the shared tables are told apart.
  int k = 0;
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.what);
    ++k;
    const QString customer = QStringLiteral("P%1").arg(k);
    const QString number = QString::number(200 + k);
    // The invoice row for this case, with ServerConfirmNumber 200 + k, plus summary rows for this
    // outlet in the default group and in G2.
    seedCard(
        {{"CustomerCode", dao::Value::text(customer)}, {"ServerConfirmNumber", dao::Value::single(200 + k)}});
    seedSummary({{"OutletCode", dao::Value::text(customer)}});
    seedSummary({{"OutletCode", dao::Value::text(customer)},
                 {"GroupProductCode", dao::Value::text(QStringLiteral("G2"))}});
    auto client = connectInvoice();
    const int before = storedConfirmNumber();
    // The save reply carries the next counter value padded to seven digits: with before at 4 it is
    // C/SI/0000005.
    ASSERT_EQ(
        exchange(*client,
                 PendingSaveCommand(With(With(CreditNoteFields(), {{41, customer}}), c.saveChanges))),
        "@@CNToPayInvoiceNumber-Accepted@@C/SI/" + QByteArray::number(before + 1).rightJustified(7, '0'));
    // Kept to show that a refused apply leaves the card untouched.
    const auto card = rowsOf(cardTable());
    EXPECT_EQ(
        exchange(*client, PendingApplyCommand(With(With(PendingApplyFields(), {{1, customer}, {41, number}}),
                                                   c.applyChanges))),
        c.reply);
    const bool applied = c.reply == QByteArray(kUpdateAccepted);
    EXPECT_EQ(storedConfirmNumber(), before + (applied ? 2 : 1));

    std::vector<StoredRow> pending;
    for (const auto& row : rowsOf(pendingCard())) {
      if (TextIn(row, "CustomerCode") == customer) pending.push_back(row);
    }
    ASSERT_EQ(pending.size(), static_cast<size_t>(c.pendingRows));
    if (c.pendingRows) { EXPECT_EQ(NumberIn(pending[0], "CreditNoteAmount"), c.pendingLeft); }

    std::vector<StoredRow> invoice, archived;
    for (const auto& row : rowsOf(cardTable())) {
      if (TextIn(row, "CustomerCode") == customer) invoice.push_back(row);
    }
    for (const auto& row : rowsOf(archiveTable(), true)) {
      if (TextIn(row, "CustomerCode") == customer) archived.push_back(row);
    }
    // Unsettled: the invoice row gains the credit, and a second card row of type 12 records the
    // entry with the note's fields and the invoice's own confirmation number.
    if (!applied) {
      EXPECT_EQ(rowsOf(cardTable()), card);
    } else if (c.settled) {
      EXPECT_TRUE(invoice.empty());
      EXPECT_EQ(archived.size(), 2u);
    } else {
      ASSERT_EQ(invoice.size(), 2u);
      EXPECT_EQ(NumberIn(invoice[0], "CreditNoteAmount"), c.invoiceCredit);
      const StoredRow& entry = invoice[1];
      EXPECT_EQ(NumberIn(entry, "TypeOfTRN"), 12);
      EXPECT_EQ(TextIn(entry, "ReferenceNumber"), "CN1");
      EXPECT_EQ(TextIn(entry, "DocumentName"), "DOCCN");
      EXPECT_EQ(TextIn(entry, "DocumentNote"), "INV1");
      EXPECT_EQ(NumberIn(entry, "PaymentDate"), 45357);
      EXPECT_EQ(NumberIn(entry, "ServerConfirmNumber"), 200 + k);
    }
    double credit[2] = {0, 0};
    int invoices[2] = {1, 1};
    for (const auto& row : rowsOf(summaryTable())) {
      if (TextIn(row, "OutletCode") != customer) continue;
      const int g = TextIn(row, "GroupProductCode") == "G2" ? 1 : 0;
      credit[g] = NumberIn(row, "CreditNoteAmount");
      invoices[g] = static_cast<int>(NumberIn(row, "NumberOfInvoice"));
    }
    EXPECT_EQ(credit[0], c.g1Credit);
    EXPECT_EQ(credit[1], c.g2Credit);
    EXPECT_EQ(invoices[0], c.settled ? 0 : 1);

    std::vector<StoredRow> log;
    for (const auto& row : rowsOf(paymentLog(), true)) {
      if (TextIn(row, "CustomerCode") == customer) log.push_back(row);
    }
    // An applied case writes exactly one payment log row for its customer; a refused one writes
    // none.
    ASSERT_EQ(log.size(), applied ? 1u : 0u);
    if (applied) {
      EXPECT_EQ(TextIn(log[0], "Division"), "$GRP1$");
      // The log's confirmation text uses the apply's number, before + 2, after the SRV1 prefix.
      EXPECT_EQ(TextIn(log[0], "SIConfirmNumber"),
                "SRV1/SI/" + QString::number(before + 2).rightJustified(7, QLatin1Char('0')));
    }
    EXPECT_EQ(invoiceService.slots().state(1).BusyFlag, 0);
  }
}

}  // namespace
}  // namespace si::dispatch::testing
