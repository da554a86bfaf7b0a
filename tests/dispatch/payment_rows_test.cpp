/*
 * Sends payment commands over the socket against seeded AR tables and checks each reply byte for
 * byte, together with what was stored. A refused payment must leave both databases equal to a
 * snapshot taken before it and must take no confirmation number; the tests show this when the next
 * accepted reply still carries number 1. An accepted payment adds an entry row to the card, raises
 * the summary's paid amount and writes one payment-log row. A payment that settles the invoice
 * moves all of its card rows into the archive and counts the invoice off the summary. A failing
 * write, a locked history file or a missing current week must roll everything back, and the
 * follow-up command repeats the last reply.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "payment_fixture.h"

namespace si::dispatch::testing {
namespace {

using namespace std::chrono_literals;
using invoice::testing::NumberIn;
using invoice::testing::TextIn;

// The reply to any mismatch between the payment and the card, and to failures later in the
// booking.
constexpr char kRefused[] =
    "@@ERROR@@Server is unable to accept this payment. Please check your Customer Latest-Update or "
    "Sales-Invoice.";
constexpr char kDateText[] =
    "@@ERROR@@Server's Date is 06 Mar 2024, different with your entry-date.\r\nUnable to continue !";
// Also the reply when the amount exceeds what the invoice may still take, whether or not a giro is
// registered.
constexpr char kGiroText[] =
    "@@ERROR@@CHEQUE/BILYET GIRO is registered to this invoice.\r\nUnable to continue !";

using PaymentRowsTest = PaymentWireTest;

TEST_F(PaymentRowsTest, RefusalsWriteNothingAndTakeNoNumber) {
  seedCard();
  seedSummary();
  struct Case {
    const char* what;
    std::vector<Field> changes;
    const char* reply;
  };
  // Each case changes one or two fields of the standard payment. Keys such as "1 Or 1=1" or a
  // customer code with apostrophes must be refused as a plain mismatch. The date reply wins over
  // an unknown invoice. 800.01 is 0.01 above the balance of 1000 + 100 - 300 = 800.
  const Case cases[] = {
      {"yesterday", {{21, "45356"}}, kDateText},
      {"yesterday, unknown invoice", {{21, "45356"}, {241, "NOPE"}}, kDateText},
      {"a fraction of today", {{21, "45357.5"}}, kDateText},
      {"other confirmation number", {{321, "8"}}, kRefused},
      {"confirmation number 1 Or 1=1", {{321, "1 Or 1=1"}}, kRefused},
      {"confirmation number empty", {{321, ""}}, kRefused},
      {"confirmation number letters", {{321, "abc"}}, kRefused},
      {"invoice date differs", {{441, "45301"}}, kRefused},
      {"invoice date 1 Or 1=1", {{441, "45300 Or 1=1"}}, kRefused},
      {"invoice date empty", {{441, ""}}, kRefused},
      {"other product group", {{461, "G2"}}, kRefused},
      {"customer with an apostrophe", {{201, "C1' Or '1'='1"}}, kRefused},
      {"over the balance", {{301, "800.01"}}, kGiroText},
  };
  // The snapshot is compared once, after all the refusals, while the confirmation number is
  // checked after each one.
  const auto before = everything();
  auto client = connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(exchange(*client, PaymentCommand(With(PaymentFields(), c.changes))), c.reply);
    EXPECT_EQ(storedConfirmNumber(), 0);
  }
  // Beyond leaving no trace, the refusals must leave the socket usable and the numbering
  // untouched, so the next good payment gets number 1.
  EXPECT_EQ(everything(), before);
  // and the socket serves on
  EXPECT_EQ(exchange(*client, PaymentCommand(PaymentFields())), "(ARPaymentTransactionAccepted)C/SI/0000001");
}

TEST_F(PaymentRowsTest, APaymentThatLeavesTheInvoiceOpen) {
  seedCard();
  seedSummary();
  auto client = connect();
  EXPECT_EQ(exchange(*client, PaymentCommand(PaymentFields())), "(ARPaymentTransactionAccepted)C/SI/0000001");

  const auto card = rowsOf(cardTable());
  ASSERT_EQ(card.size(), 2u);
  // The invoice row becomes 300 + 100 = 400, and it takes the payment's document fields and date.
  EXPECT_EQ(NumberIn(card[0], "PaymentAmount"), 400);
  EXPECT_EQ(TextIn(card[0], "DocumentName"), "DOCN");
  EXPECT_EQ(TextIn(card[0], "DocumentNote"), "NOTE");
  EXPECT_EQ(NumberIn(card[0], "PaymentDate"), 45357);
  // The new row is the payment entry: type 13, keyed like the invoice and dated by it, carrying
  // only the amount paid.
  const StoredRow& entry = card[1];
  const std::pair<const char*, QString> texts[] = {{"NumberTRN", "INV1"},       {"CustomerCode", "C1"},
                                                   {"ReferenceNumber", "REF9"}, {"DocumentName", "DOCN"},
                                                   {"DocumentNote", "NOTE"},    {"GroupProduct", "G1"}};
  for (const auto& [column, text] : texts) EXPECT_EQ(TextIn(entry, column), text) << column;
  const std::pair<const char*, double> numbers[] = {
      {"DateTRN", 45300},     {"ServerConfirmNumber", 7}, {"PaymentDate", 45357},  {"TypeOfTRN", 13},
      {"PaymentAmount", 100}, {"SalesAmount", 0},         {"CreditNoteAmount", 0}, {"DebetNoteAmount", 0},
      {"TaxAmount", 0},       {"CreditTerm", 0}};
  for (const auto& [column, number] : numbers) EXPECT_EQ(NumberIn(entry, column), number) << column;
  // The seeded row has 0 here, but the entry leaves GiroAccepted null.
  EXPECT_TRUE(entry.value(QStringLiteral("giroaccepted")).isNull());

  const auto summaryRows = rowsOf(summaryTable());
  ASSERT_EQ(summaryRows.size(), 1u);
  // The count stays 1 because 700 is still open.
  EXPECT_EQ(NumberIn(summaryRows[0], "NumberOfInvoice"), 1);
  EXPECT_EQ(NumberIn(summaryRows[0], "PaymentAmount"), 400);

  const auto log = rowsOf(paymentLog(), true);
  ASSERT_EQ(log.size(), 1u);
  const std::pair<const char*, QString> logTexts[] = {{"TransactionNumber", "PAY1"},
                                                      {"ReferenceNumber", "REF9"},
                                                      {"DocumentName", "DOCN"},
                                                      {"DocumentNote", "NOTE"},
                                                      {"CollectedBy", "COLL"},
                                                      {"CustomerCode", "C1"},
                                                      {"CustomerType", "RETAIL"},
                                                      {"PayToInvoiceNumber", "INV1"},
                                                      {"SIConfirmNumber", "SRV1/SI/0000001"},
                                                      {"Division", "G1"}};
  for (const auto& [column, text] : logTexts) EXPECT_EQ(TextIn(log[0], column), text) << column;
  const std::pair<const char*, double> logNumbers[] = {
      {"DateTRN", 45357},           {"ReferenceDate", 45350}, {"CreditLimit", 9000},
      {"CreditRemain", 5000},       {"PaymentAmount", 100},   {"OriginalInvoiceValue", 1100},
      {"SalesInvoiceBalance", 800}, {"NewBalance", 700}};
  for (const auto& [column, number] : logNumbers) EXPECT_EQ(NumberIn(log[0], column), number) << column;
  // Exactly the 18 columns checked above: 10 texts and 8 numbers.
  EXPECT_EQ(log[0].size(), 18);
  // Nothing was settled, so nothing was archived.
  EXPECT_TRUE(rowsOf(archiveTable(), true).empty());
}

TEST_F(PaymentRowsTest, ASettlingPaymentMovesEveryRowOfTheInvoiceIntoTheArchive) {
  seedCard();
  // A credit note booked against the invoice under no product group moves with it.
  seedCard({{"TypeOfTRN", dao::Value::integer(12)},
            {"SalesAmount", dao::Value::dbl(0)},
            {"TaxAmount", dao::Value::dbl(0)},
            {"PaymentAmount", dao::Value::dbl(0)},
            {"CreditNoteAmount", dao::Value::dbl(0)},
            {"GroupProduct", dao::Value::text(QStringLiteral(" "))},
            {"DateTRN", dao::Value::date(45310)}});
  // A second invoice, INV2 under number 8, which must stay on the card.
  seedCard({{"ServerConfirmNumber", dao::Value::single(8)},
            {"NumberTRN", dao::Value::text(QStringLiteral("INV2"))}});
  seedSummary({{"NumberOfInvoice", dao::Value::integer(2)}});
  auto client = connect();
  // 800 is exactly the open balance, so this payment settles INV1.
  EXPECT_EQ(exchange(*client, PaymentCommand(With(PaymentFields(), {{301, "800"}}))),
            "(ARPaymentTransactionAccepted)C/SI/0000001");

  const auto card = rowsOf(cardTable());
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(TextIn(card[0], "NumberTRN"), "INV2");
  const auto archive = rowsOf(archiveTable(), true);
  ASSERT_EQ(archive.size(), 3u);
  struct Expected {
    double date, sales, tax, payment;
  };
  // The archive order is the invoice with 300 + 800 = 1100 paid, then the payment entry dated by
  // the invoice, then the credit note dated 45310 with no amounts.
  const Expected expected[] = {{45300, 1000, 100, 1100}, {45300, 0, 0, 800}, {45310, 0, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(NumberIn(archive[i], "DateInv"), expected[i].date);
    EXPECT_EQ(NumberIn(archive[i], "SalesAmount"), expected[i].sales);
    EXPECT_EQ(NumberIn(archive[i], "TaxAmount"), expected[i].tax);
    EXPECT_EQ(NumberIn(archive[i], "PaymentAmount"), expected[i].payment);
    EXPECT_EQ(NumberIn(archive[i], "ToDayDate"), 45357);
    EXPECT_EQ(NumberIn(archive[i], "ServerConfirmNumber"), 7);
    EXPECT_EQ(TextIn(archive[i], "NumberInv"), "INV1");
  }
  EXPECT_EQ(TextIn(archive[0], "DocumentName"), "DOCN");
  EXPECT_EQ(NumberIn(archive[1], "PaymentDate"), 45357);
  const auto summaryRows = rowsOf(summaryTable());
  ASSERT_EQ(summaryRows.size(), 1u);
  // Two invoices were counted before and one after, with 300 + 800 paid.
  EXPECT_EQ(NumberIn(summaryRows[0], "NumberOfInvoice"), 1);
  EXPECT_EQ(NumberIn(summaryRows[0], "PaymentAmount"), 1100);
  EXPECT_EQ(rowsOf(paymentLog(), true).size(), 1u);
}

TEST_F(PaymentRowsTest, SummaryRowsAreDeletedOnlyWhenThisPaymentSettledTheirLastInvoice) {
  auto client = connect();
  struct Case {
    const char* what;
    double count;  // NumberOfInvoice before
    double sales;  // of the invoice (no tax, nothing paid)
    const char* amount;
    bool rowLeft;
    double countAfter;
  };
  // In the first case 0.004 is left unpaid and the payment still counts as settling, so the
  // summary row goes with its last invoice. In the third case 40 of 100 does not settle, so the
  // count, already 0, stays and the row remains.
  const Case cases[] = {
      {"settles the last invoice", 1, 100.004, "100", false, 0},
      {"settles one of two", 2, 100, "100", true, 1},
      {"count already 0, not settling", 0, 100, "40", true, 0},
  };
  // The loop re-seeds but keeps the numbering, so replies run 1, 2, 3. The reply appends one digit
  // to six zeros, which holds for up to nine cases.
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)summary().dropTable(cardTable());
    (void)summary().dropTable(summaryTable());
    seedCard({{"SalesAmount", dao::Value::dbl(c.sales)},
              {"TaxAmount", dao::Value::dbl(0)},
              {"PaymentAmount", dao::Value::dbl(0)}});
    seedSummary({{"NumberOfInvoice", dao::Value::integer(static_cast<qint64>(c.count))}});
    ++number;
    EXPECT_EQ(exchange(*client, PaymentCommand(With(PaymentFields(), {{301, c.amount}}))),
              "(ARPaymentTransactionAccepted)C/SI/000000" + QByteArray::number(number));
    const auto rows = rowsOf(summaryTable());
    ASSERT_EQ(rows.size(), c.rowLeft ? 1u : 0u);
    if (c.rowLeft) { EXPECT_EQ(NumberIn(rows[0], "NumberOfInvoice"), c.countAfter); }
  }
}

TEST_F(PaymentRowsTest, AnARDirectRowWithoutGiroStillCapsThePayment) {
  seedCard({{"TypeOfTRN", dao::Value::integer(16)},
            {"GiroAccepted", dao::Value()},
            {"GiroNumber", dao::Value()},
            {"GiroDueDate", dao::Value()}});
  auto client = connect();
  // The cap is the balance of 800, as with GiroAccepted 0, so a null giro amount adds no
  // registered amount.
  EXPECT_EQ(exchange(*client, PaymentCommand(With(PaymentFields(), {{301, "800.01"}}))), kGiroText);
  // 800 settles the invoice, so its row and the payment entry go to the archive even though no
  // summary table exists.
  EXPECT_EQ(exchange(*client, PaymentCommand(With(PaymentFields(), {{301, "800"}}))),
            "(ARPaymentTransactionAccepted)C/SI/0000001");
  // no summary table: booked without it
  EXPECT_TRUE(rowsOf(archiveTable(), true).size() == 2u);
}

TEST_F(PaymentRowsTest, ARegisteredGiroLimitsThePayment) {
  seedCard({{"GiroAccepted", dao::Value::dbl(500)}});
  auto client = connect();
  // With 500 registered on the giro, at most 800 - 500 = 300 may be paid.
  EXPECT_EQ(exchange(*client, PaymentCommand(With(PaymentFields(), {{301, "300.01"}}))), kGiroText);
  EXPECT_EQ(exchange(*client, PaymentCommand(With(PaymentFields(), {{301, "300"}}))),
            "(ARPaymentTransactionAccepted)C/SI/0000001");
  // 300 leaves 500 open, so the invoice stays on the card with one added entry row.
  EXPECT_EQ(rowsOf(cardTable()).size(), 2u);
}

TEST_F(PaymentRowsTest, AnInvoicePostedByTheIntakeIsFoundByItsTrimmedKeys) {
  auto client = connect();
  // Posting through the intake takes confirmation number 1. The payment must match what the intake
  // stored: customer OUT1, number 1, entry date 45357 and group G1. It then receives number 2.
  auto posted = invoice::testing::RoadInvoice(
      QStringLiteral("INV9"), {invoice::testing::RoadLine(QStringLiteral("ITEM1"), 2, 1, 50, 10, 30)});
  posted.totalNetValue = 110;
  posted.totalTax = 10;
  ASSERT_EQ(postOver(*client, posted), "@@SendingAllInvoice-Completed@@C/SI/0000001");
  const auto card = rowsOf(cardTable());
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(TextIn(card[0], "GroupProduct"), "G1");
  EXPECT_EQ(TextIn(card[0], "CustomerCode"), "OUT1");
  // SalesAmount is streamed only to help explain a failure.
  EXPECT_EQ(NumberIn(card[0], "DateTRN"), 45357) << NumberIn(card[0], "SalesAmount");
  const auto fields = With(
      PaymentFields(), {{201, "OUT1"}, {241, "INV9"}, {321, "1"}, {441, "45357"}, {461, "G1"}, {301, "1"}});
  EXPECT_EQ(exchange(*client, PaymentCommand(fields)), "(ARPaymentTransactionAccepted)C/SI/0000002");
}

TEST_F(PaymentRowsTest, ApostrophesInKeysAreValues) {
  seedCard({{"CustomerCode", dao::Value::text(QStringLiteral("C'1"))},
            {"NumberTRN", dao::Value::text(QStringLiteral("IN'V"))}});
  auto client = connect();
  // The same keys with apostrophes are accepted, so the apostrophes are matched as part of the
  // values.
  EXPECT_EQ(exchange(*client, PaymentCommand(With(PaymentFields(), {{201, "C'1"}, {241, "IN'V"}}))),
            "(ARPaymentTransactionAccepted)C/SI/0000001");
}

// A failure at any step after the invoice was found takes everything back: both files as before, no
// number, the payment's refusal.
TEST_F(PaymentRowsTest, AFailureAtAnyStepRollsTheWholePaymentBack) {
  struct Case {
    const char* what;
    const char* amount;
    std::function<void()> arrange;
  };
  // Each case makes one later write fail. The archive and log tables are pre-created with a single
  // column, so a full row cannot go in. 800 settles and so reaches the archive, while 100 does not
  // settle and stops at the log. -32768 is the lowest 16-bit integer, and the case expects that
  // counting the settled invoice off it overflows.
  const Case cases[] = {
      {"the archive refuses", "800",
       [&] {
         // ASSERT_TRUE inside the lambda returns from the lambda only.
         ASSERT_TRUE(
             history().execute("CREATE TABLE " + archiveTable() + " (ServerConfirmNumber Single)").ok());
       }},
      {"the log refuses", "100",
       [&] { ASSERT_TRUE(history().execute("CREATE TABLE " + paymentLog() + " (DateTRN DateTime)").ok()); }},
      {"the summary count overflows", "800",
       [&] {
         (void)summary().dropTable(summaryTable());
         seedSummary({{"NumberOfInvoice", dao::Value::integer(-32768)}});
       }},
  };
  auto client = connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // reseed comes before arrange so that each case starts from the default rows. The snapshot
    // comes after arrange so that the pre-created tables are part of the earlier state.
    reseed();
    c.arrange();
    const auto before = everything();
    EXPECT_EQ(exchange(*client, PaymentCommand(With(PaymentFields(), {{301, c.amount}}))), kRefused);
    EXPECT_EQ(storedConfirmNumber(), 0);
    EXPECT_EQ(everything(), before);
  }
}

TEST_F(PaymentRowsTest, AHistoryFileLockedByAnotherProcessRollsThePaymentBack) {
  seedCard();
  seedSummary();
  const QString historyPath = history().path();
  const auto before = everything();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(historyPath.toUtf8().constData(), &raw), SQLITE_OK);
  // A separate SQLite connection to the same file takes an exclusive lock, so the server cannot
  // write to the history file.
  ASSERT_EQ(sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto client = connect();
  EXPECT_EQ(exchange(*client, PaymentCommand(PaymentFields())), kRefused);
  // The lock is released before the retry, which can then write and still receives number 1.
  sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  EXPECT_EQ(storedConfirmNumber(), 0);
  EXPECT_EQ(everything(), before);
  EXPECT_EQ(exchange(*client, PaymentCommand(PaymentFields())), "(ARPaymentTransactionAccepted)C/SI/0000001");
}

TEST_F(PaymentRowsTest, AFollowUpRepeatsTheLastPaymentReplyExactly) {
  seedCard();
  seedSummary();
  auto client = connect();
  // a slot that never served a payment answers nothing
  client->send("@@SendingARPayment-FoUp@@");
  // A slot that has never replied to a payment gets no answer within 200 ms.
  EXPECT_TRUE(client->expectSilence(200ms));

  // Confirmation number 9 does not match, so the payment is refused, and the follow-up repeats
  // that refusal.
  EXPECT_EQ(exchange(*client, PaymentCommand(With(PaymentFields(), {{321, "9"}}))), kRefused);
  EXPECT_EQ(exchange(*client, "@@SendingARPayment-FoUp@@"), kRefused);
  EXPECT_EQ(exchange(*client, PaymentCommand(PaymentFields())), "(ARPaymentTransactionAccepted)C/SI/0000001");
  EXPECT_EQ(exchange(*client, "@@SendingARPayment-FoUp@@"), "(ARPaymentTransactionAccepted)C/SI/0000001");
  client->close();
  // Waits until the server has dropped the old client before the reconnect.
  ASSERT_TRUE(h.pumpUntil([&] { return service.clientCount() == 0; }));
  auto again = connect();
  // A new connection still gets the last accepted reply. The number stays 1 and the card has two
  // rows, so follow-ups only repeat and book nothing.
  EXPECT_EQ(exchange(*again, "@@SendingARPayment-FoUp@@"), "(ARPaymentTransactionAccepted)C/SI/0000001");
  EXPECT_EQ(storedConfirmNumber(), 1);
  EXPECT_EQ(rowsOf(cardTable()).size(), 2u);
}

TEST_F(PaymentRowsTest, WithoutACurrentWeekPaymentsAreRefusedAndNothingIsCreated) {
  seedCard();
  seedSummary();
  const auto before = everything();
  // With week 0 the payment, clearance and AR-direct commands are all refused and nothing is
  // written or numbered.
  period.LocalPeriodWeek = 0;
  auto client = connect();
  EXPECT_EQ(exchange(*client, PaymentCommand(PaymentFields())), kRefused);
  EXPECT_EQ(exchange(*client, ClearanceCommand(ClearanceFields())), kRefused);
  EXPECT_EQ(exchange(*client, DirectCommand(DirectFields())),
            "@@ERROR@@Server is unable to accept this AR-Direct. Please check your Customer Latest-Update or "
            "Sales-Invoice.");
  EXPECT_EQ(storedConfirmNumber(), 0);
  period.LocalPeriodWeek = 2;
  EXPECT_EQ(everything(), before);
}

}  // namespace
}  // namespace si::dispatch::testing
