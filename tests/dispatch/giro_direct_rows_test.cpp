/*
 * Drives giro registration, denial, cancellation and clearance, and AR-direct entries, through a
 * payment wire fixture, then reads the card, summary, archive and log tables back to check what
 * each command left. Each test seeds rows, connects a client, exchanges commands, and compares
 * columns with NumberIn and TextIn. In these tests a confirmation number "C/SI/000000n" comes from
 * a stored counter that accepted events advance and refusals leave unchanged, so
 * storedConfirmNumber() is checked after refusals. ImportTest books entries through the import
 * path without the wire, opening its files per call. A last test checks how a named year's history
 * file is opened for reading.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "ar/ar_direct.h"
#include "database/layouts/ar_layouts.h"
#include "database/openers.h"
#include "dispatch/ar_binding.h"
#include "dispatch/transaction_money_rows.h"
#include "payment_fixture.h"

namespace si::dispatch::testing {
namespace {

using namespace std::chrono_literals;
using invoice::testing::NumberIn;
using invoice::testing::TextIn;

// Each refusal is compared byte for byte with a reply, so any change to the text or the
// "@@ERROR@@" prefix breaks the tests that use it.
constexpr char kPaymentRefused[] =
    "@@ERROR@@Server is unable to accept this payment. Please check your Customer Latest-Update or "
    "Sales-Invoice.";
constexpr char kDenyRefused[] =
    "@@ERROR@@Server is unable to Deny. Please check your Customer Latest-Update or Sales-Invoice.";
constexpr char kCancelRefused[] =
    "@@ERROR@@Server is unable to Cancel. Please check your Customer Latest-Update or Sales-Invoice.";
constexpr char kDirectRefused[] =
    "@@ERROR@@Server is unable to accept this AR-Direct. Please check your Customer Latest-Update or "
    "Sales-Invoice.";

// Builds an accepted clearance reply: the token, then the confirmation number and the echo, each
// padded with spaces to 20. For example ("C/SI/0000001", "42") gives the token, "C/SI/0000001"
// plus 8 spaces, then "42" plus 18 spaces.
QByteArray ClearanceAccepted(const char* number, const char* echo) {
  return QByteArray("(ARPaymentTransactionAccepted)") + QByteArray(number).leftJustified(20, ' ') +
         QByteArray(echo).leftJustified(20, ' ');
}

using GiroRowsTest = PaymentWireTest;

// One card row of 1000.50 in sales, with no tax or payment, takes registrations until the giro
// covers the whole amount; refusals before that take no number.
TEST_F(GiroRowsTest, RegistrationInWholeUnitsAndASecondOne) {
  seedCard({{"SalesAmount", dao::Value::dbl(1000.50)},
            {"TaxAmount", dao::Value::dbl(0)},
            {"PaymentAmount", dao::Value::dbl(0)}});
  auto client = connect();
  // An entry date at 21 that differs from the server's date is refused with a message that names
  // the server's date; nothing is booked.
  EXPECT_EQ(exchange(*client, RegistrationCommand(With(RegistrationFields(), {{21, "45356"}}))),
            "@@ERROR@@Server's Date is 06 Mar 2024, different with your entry-date.\r\nUnable to continue !");
  // 1000.60 is more than the 1000.50 the card holds, so the registration is refused with the
  // generic payment refusal.
  EXPECT_EQ(exchange(*client, RegistrationCommand(With(RegistrationFields(), {{171, "1000.60"}}))),
            kPaymentRefused);
  EXPECT_EQ(exchange(*client, RegistrationCommand(With(RegistrationFields(), {{271, "45301"}}))),
            kPaymentRefused);
  // None of the three refusals above drew a number: the counter is still 0, and the next accepted
  // event gets 0000001.
  EXPECT_EQ(storedConfirmNumber(), 0);
  EXPECT_EQ(exchange(*client, RegistrationCommand(With(RegistrationFields(), {{171, "400"}}))),
            "(ARPaymentTransactionAccepted)C/SI/0000001");
  // the rest, 600.50, rounds to 600 as the amount does
  EXPECT_EQ(exchange(*client, RegistrationCommand(With(RegistrationFields(),
                                                       {{171, "600.50"}, {131, "GIRO2"}, {151, "45410"}}))),
            "(ARPaymentTransactionAccepted)C/SI/0000002");
  // Both registrations fall on the same single card row: GiroAccepted sums 400 + 600.50 = 1000.50,
  // while the giro number and due date are those of the second registration, so each registration
  // overwrites them. PaymentAmount stays 0 because registering a giro does not pay the invoice.
  const auto card = rowsOf(cardTable());
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(NumberIn(card[0], "GiroAccepted"), 1000.50);
  EXPECT_EQ(TextIn(card[0], "GiroNumber"), "GIRO2");
  EXPECT_EQ(NumberIn(card[0], "GiroDueDate"), 45410);
  EXPECT_EQ(NumberIn(card[0], "PaymentAmount"), 0);
}

// A denial is numbered but leaves the card untouched. A cancellation lowers the giro, and once
// nothing is left it clears the giro's number and due date.
TEST_F(GiroRowsTest, DenialLeavesTheRowAndCancellationReleasesTheGiro) {
  seedCard({{"GiroAccepted", dao::Value::dbl(500)},
            {"GiroNumber", dao::Value::text(QStringLiteral("G-9"))},
            {"GiroDueDate", dao::Value::date(45400)}});
  auto client = connect();
  const auto before = rowsOf(cardTable());
  // The whole row set is compared with the snapshot, so a denial that wrote any column, even with
  // the same value, would still pass only if the values matched exactly.
  EXPECT_EQ(exchange(*client, DenyCommand(CancelFields())), "@@DenyCBGAccepted@@C/SI/0000001");
  EXPECT_EQ(rowsOf(cardTable()), before);
  // any letter case of the token
  EXPECT_EQ(exchange(*client, "@@DenyChequeBilyetGiro@@" + Record(220, CancelFields()).toLatin1()),
            "@@DenyCBGAccepted@@C/SI/0000002");

  // The first cancellation takes GiroAccepted from 500 to 400, writes "Cancel" as the giro number
  // and dates the giro 45357, the day the later clearance test calls today.
  EXPECT_EQ(exchange(*client, CancelCommand(CancelFields())), "@@CBGCancellationAccepted@@C/SI/0000003");
  auto card = rowsOf(cardTable());
  EXPECT_EQ(NumberIn(card[0], "GiroAccepted"), 400);
  EXPECT_EQ(TextIn(card[0], "GiroNumber"), "Cancel");
  EXPECT_EQ(NumberIn(card[0], "GiroDueDate"), 45357);
  // The upper-case token is still accepted. 400.01 against the 400 left brings GiroAccepted to 0
  // rather than -0.01, and the giro is released: number " " and due date 0.
  EXPECT_EQ(exchange(*client, "@@CHEQUEBILYETGIROCANCELLATION@@" +
                                  Record(220, With(CancelFields(), {{121, "400.01"}})).toLatin1()),
            "@@CBGCancellationAccepted@@C/SI/0000004");
  card = rowsOf(cardTable());
  EXPECT_EQ(NumberIn(card[0], "GiroAccepted"), 0);
  EXPECT_EQ(TextIn(card[0], "GiroNumber"), " ");
  EXPECT_EQ(NumberIn(card[0], "GiroDueDate"), 0);

  // an invoice that is not on the card: the row's refusal, no number
  const std::vector<Field> unknown = With(CancelFields(), {{201, "8"}});
  // Invoice 8 at 201 matches no card row, so both the denial and the cancellation get their own
  // kind's refusal and no number.
  EXPECT_EQ(exchange(*client, DenyCommand(unknown)), kDenyRefused);
  EXPECT_EQ(exchange(*client, CancelCommand(unknown)), kCancelRefused);
  // The text at 201 is matched as a value: "7 Or 1=1" finds no row and is refused like any unknown
  // invoice.
  EXPECT_EQ(exchange(*client, CancelCommand(With(CancelFields(), {{201, "7 Or 1=1"}}))), kCancelRefused);
  // Only the four accepted events drew numbers, so the counter equals the last reply's 0000004.
  EXPECT_EQ(storedConfirmNumber(), 4);
}

// Giro events from several stations read in one round commit together; each reply carries its own
// number (or its own refusal) and the numbers have no gaps.
TEST_F(GiroRowsTest, EventsQueuedTogetherShareACommitAndEachGetsItsReply) {
  seedCard({{"GiroAccepted", dao::Value::dbl(500)}, {"GiroNumber", dao::Value::text(QStringLiteral("G-9"))}});
  // One queued command with its expected outcome: an accepted prefix to strip before the number,
  // or an exact refusal text.
  struct Event {
    QByteArray command;
    QByteArray acceptedPrefix;  // empty: refused with `refusal`
    QByteArray refusal;
  };
  // Three events are accepted (a registration of 100, a denial and a cancellation of 50) and three
  // are refused: a denial for invoice 8, a registration of 5000, and a cancellation for INV9.
  const std::vector<Event> events = {
      {RegistrationCommand(With(RegistrationFields(), {{171, "100"}})),
       "(ARPaymentTransactionAccepted)C/SI/",
       {}},
      {DenyCommand(CancelFields()), "@@DenyCBGAccepted@@C/SI/", {}},
      {CancelCommand(With(CancelFields(), {{121, "50"}})), "@@CBGCancellationAccepted@@C/SI/", {}},
      {DenyCommand(With(CancelFields(), {{201, "8"}})), {}, kDenyRefused},
      {RegistrationCommand(With(RegistrationFields(), {{171, "5000"}})), {}, kPaymentRefused},
      {CancelCommand(With(CancelFields(), {{141, "INV9"}})), {}, kCancelRefused},
  };
  // One client per event, so the commands arrive as if from separate stations.
  std::vector<std::unique_ptr<test::WireClient>> clients;
  for (std::size_t k = 0; k < events.size(); ++k) clients.push_back(connect());
  // Snapshots of the group-commit counters, so only this test's postings and commits are counted.
  const qint64 commitsBefore = groupCommit.commits();
  const qint64 postingsBefore = groupCommit.postings();
  // Every command is queued before any reply is read, so all six can be taken in one read round.
  for (std::size_t k = 0; k < events.size(); ++k) clients[k]->queue(events[k].command);

  std::vector<int> numbers;
  for (std::size_t k = 0; k < events.size(); ++k) {
    SCOPED_TRACE(k);
    const QByteArray reply = clients[k]->nextReply().value_or("<none>");
    if (events[k].acceptedPrefix.isEmpty()) {
      EXPECT_EQ(reply, events[k].refusal);
      continue;
    }
    ASSERT_TRUE(reply.startsWith(events[k].acceptedPrefix)) << reply.toStdString();
    // The number is the digits after the prefix. For example "@@DenyCBGAccepted@@C/SI/0000002"
    // gives 2.
    numbers.push_back(reply.mid(events[k].acceptedPrefix.size()).toInt());
  }
  // Refused events count as postings too: all six are counted.
  EXPECT_EQ(groupCommit.postings() - postingsBefore, static_cast<qint64>(events.size()));
  // Fewer commits than events shows that at least two events shared a commit.
  EXPECT_LT(groupCommit.commits() - commitsBefore, static_cast<qint64>(events.size()))
      << "every giro event committed alone";
  // Replies from different clients may be numbered in any order, so the numbers are sorted before
  // checking that the three accepted events took 1, 2 and 3 with no gap.
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(storedConfirmNumber(), 3);
  const auto card = rowsOf(cardTable());
  ASSERT_EQ(card.size(), 1u);
  // 500 + 100 registered − 50 cancelled = 550; the denial and the refusals change nothing.
  EXPECT_EQ(NumberIn(card[0], "GiroAccepted"), 550);
}

TEST_F(GiroRowsTest, ClearanceRoundsToCentsAndMayGoNegative) {
  seedCard({{"GiroAccepted", dao::Value::dbl(300)}, {"GiroNumber", dao::Value::text(QStringLiteral("G-9"))}});
  seedSummary();
  auto client = connect();
  // 100.006 at 41 is taken to the cent as 100.01. The echo 42 comes from the clearance record, as
  // ClearanceEchoNumber reads it.
  EXPECT_EQ(exchange(*client, ClearanceCommand(With(ClearanceFields(), {{41, "100.006"}}))),
            ClearanceAccepted("C/SI/0000001", "42"));
  auto card = rowsOf(cardTable());
  ASSERT_EQ(card.size(), 2u);
  // The cleared amount moves from giro to payment on the invoice's row: GiroAccepted goes from 300
  // to 300 − 100.01 = 199.99 and PaymentAmount reads 400.01. The giro number stays because some
  // giro is still left.
  EXPECT_EQ(NumberIn(card[0], "PaymentAmount"), 400.01);
  EXPECT_EQ(NumberIn(card[0], "GiroAccepted"), 199.99);
  EXPECT_EQ(TextIn(card[0], "GiroNumber"), "G-9");
  // The clearance adds a second card row as its own entry, carrying the invoice's texts.
  const std::pair<const char*, QString> texts[] = {{"NumberTRN", "INV1"},       {"CustomerCode", "C1"},
                                                   {"ReferenceNumber", "REFC"}, {"DocumentName", "DOCN"},
                                                   {"DocumentNote", "NOTE"},    {"GroupProduct", "G1"}};
  for (const auto& [column, text] : texts) EXPECT_EQ(TextIn(card[1], column), text) << column;
  // Taken to the cent as the request is read: the entry and the log hold what the sums hold.
  EXPECT_EQ(NumberIn(card[1], "PaymentAmount"), 100.01);
  EXPECT_EQ(NumberIn(card[1], "DateTRN"), 45300);
  EXPECT_EQ(NumberIn(card[1], "TypeOfTRN"), 13);
  // The summary's payment equals the card row's 400.01.
  EXPECT_EQ(NumberIn(rowsOf(summaryTable())[0], "PaymentAmount"), 400.01);
  // The payment log gets exactly one row; its NewBalance is the invoice balance less the cleared
  // amount: 800 − 100.01 = 699.99.
  const auto log = rowsOf(paymentLog(), true);
  ASSERT_EQ(log.size(), 1u);
  const std::pair<const char*, double> numbers[] = {
      {"DateTRN", 45300},           {"ReferenceDate", 45350},  {"CreditLimit", 0},
      {"CreditRemain", 0},          {"PaymentAmount", 100.01}, {"OriginalInvoiceValue", 800},
      {"SalesInvoiceBalance", 800}, {"NewBalance", 699.99}};
  for (const auto& [column, number] : numbers) EXPECT_EQ(NumberIn(log[0], column), number) << column;
  const std::pair<const char*, QString> logTexts[] = {{"TransactionNumber", "INV1"},
                                                      {"ReferenceNumber", "REFL"},
                                                      {"DocumentName", "REFC"},
                                                      {"DocumentNote", "NOTE"},
                                                      {"CollectedBy", "COLL"},
                                                      {"CustomerType", "RETAIL"},
                                                      {"PayToInvoiceNumber", "INV1"},
                                                      {"SIConfirmNumber", "SRV1/SI/0000001"},
                                                      {"Division", "G1"}};
  for (const auto& [column, text] : logTexts) EXPECT_EQ(TextIn(log[0], column), text) << column;

  // more than the giro: applied, the giro goes below 0, its number cleared and dated today
  EXPECT_EQ(exchange(*client, ClearanceCommand(With(ClearanceFields(), {{41, "250"}, {321, ""}}))),
            ClearanceAccepted("C/SI/0000002", "0"));
  card = rowsOf(cardTable());
  // 199.99 − 250 = −50.01 is applied in full rather than refused. The giro's number is cleared to
  // " " and its due date set to today, 45357.
  EXPECT_EQ(NumberIn(card[0], "GiroAccepted"), -50.01);
  EXPECT_EQ(TextIn(card[0], "GiroNumber"), " ");
  EXPECT_EQ(NumberIn(card[0], "GiroDueDate"), 45357);
}

TEST_F(GiroRowsTest, ASettlingClearanceArchivesTheInvoiceAndAFollowUpRepeatsItsReply) {
  seedCard({{"GiroAccepted", dao::Value::dbl(800)}});
  seedSummary();
  auto client = connect();
  // A follow-up before any clearance has nothing to repeat, so no reply comes at all within 200
  // ms.
  client->send("@@SendingGiroToClearanceAR-FoUp@@");
  EXPECT_TRUE(client->expectSilence(200ms));
  const QByteArray accepted = ClearanceAccepted("C/SI/0000001", "42");
  // 800 cleared against a giro of 800 settles the invoice: the card and summary rows are removed
  // and the archive gets two rows.
  EXPECT_EQ(exchange(*client, ClearanceCommand(With(ClearanceFields(), {{41, "800"}}))), accepted);
  EXPECT_TRUE(rowsOf(cardTable()).empty());
  EXPECT_EQ(rowsOf(archiveTable(), true).size(), 2u);
  EXPECT_TRUE(rowsOf(summaryTable()).empty());
  // an invoice line staged in between changes nothing of the repeated reply
  ASSERT_EQ(exchange(*client, invoice::testing::RequestCommand()), "@@SI-ReadyToAccept@@");
  const auto road = invoice::testing::RoadInvoice(
      QStringLiteral("INV5"), {invoice::testing::RoadLine(QStringLiteral("ITEM1"), 1, 1, 10, 1, 5)});
  ASSERT_EQ(exchange(*client, invoice::testing::HeaderCommand(road)), "@@SendingInvoiceHeader-Accepted@@");
  ASSERT_EQ(exchange(*client, invoice::testing::LineCommand(road, 0)), "@@SendingInvoiceDetail-Accepted@@1");
  // The follow-up returns exactly the last clearance reply and draws no new number.
  EXPECT_EQ(exchange(*client, "@@SendingGiroToClearanceAR-FoUp@@"), accepted);
  // a refused clearance is repeated as refused
  EXPECT_EQ(exchange(*client, ClearanceCommand(ClearanceFields())), kPaymentRefused);
  // A refused clearance replaces the remembered reply, so the follow-up now repeats the refusal.
  // Only the one accepted clearance drew a number.
  EXPECT_EQ(exchange(*client, "@@SendingGiroToClearanceAR-FoUp@@"), kPaymentRefused);
  EXPECT_EQ(storedConfirmNumber(), 1);
}

// ClearanceEchoNumber reads a 20-character field after 320 bytes. The cases show the rules: empty
// or non-numeric text gives 0, leading digits are read ("12abc" → 12), halves go to the even
// number (2.5 → 2, 3.5 → 4), and anything outside 32 bits, like 99999999999, 1e300 or -2147483649,
// gives no number.
TEST(ClearanceEchoTest, EchoNumbersFromTheRecord) {
  struct Case {
    const char* field;
    std::optional<qint32> echo;  // none: no 32-bit number, the clearance is refused
  };
  const Case cases[] = {{"", 0},    {"42", 42},    {"2.5", 2},          {"3.5", 4},
                        {"-7", -7}, {"12abc", 12}, {"99999999999", {}}, {"2147483647", 2147483647},
                        {"x", 0},   {"1e300", {}}, {"-2147483649", {}}};
  for (const Case& c : cases) {
    const QByteArray payload = QByteArray(320, ' ') + QByteArray(c.field).leftJustified(20, ' ');
    EXPECT_EQ(ClearanceEchoNumber(payload), c.echo) << c.field;
  }
}

using ARDirectRowsTest = PaymentWireTest;

// One AR-direct entry writes one card row, one summary row and one direct-log row, and sending it
// again books it again.
TEST_F(ARDirectRowsTest, AnEntryBooksCardSummaryAndLog) {
  auto client = connect();
  EXPECT_EQ(exchange(*client, DirectCommand(DirectFields())), "(ARDirectTransactionAccepted)C/SI/0000001");
  const auto card = rowsOf(cardTable());
  ASSERT_EQ(card.size(), 1u);
  // The card row takes TypeOfTRN 16 and today's date, with the amounts from DirectFields.
  const std::pair<const char*, double> cardNumbers[] = {
      {"ServerConfirmNumber", 1}, {"DateTRN", 45357},       {"TypeOfTRN", 16},
      {"PaymentAmount", 200},     {"CreditNoteAmount", 30}, {"DebetNoteAmount", 0},
      {"TaxAmount", 100},         {"SalesAmount", 1000},    {"CreditTerm", 30}};
  for (const auto& [column, number] : cardNumbers) EXPECT_EQ(NumberIn(card[0], column), number) << column;
  const std::pair<const char*, QString> cardTexts[] = {
      {"CustomerCode", "C2"}, {"NumberTRN", "AD1"}, {"ReferenceNumber", "DUAL1"}, {"GroupProduct", "G2"}};
  for (const auto& [column, text] : cardTexts) EXPECT_EQ(TextIn(card[0], column), text) << column;
  // The entry leaves GiroAccepted null rather than 0.
  EXPECT_TRUE(card[0].value(QStringLiteral("giroaccepted")).isNull());

  // The summary row counts the entry as one invoice and carries the same amounts as the card row.
  const auto summaryRows = rowsOf(summaryTable());
  ASSERT_EQ(summaryRows.size(), 1u);
  const std::pair<const char*, double> summaryNumbers[] = {{"NumberOfInvoice", 1}, {"SalesAmount", 1000},
                                                           {"PaymentAmount", 200}, {"CreditNoteAmount", 30},
                                                           {"DebetNoteAmount", 0}, {"TaxAmount", 100}};
  for (const auto& [column, number] : summaryNumbers)
    EXPECT_EQ(NumberIn(summaryRows[0], column), number) << column;
  EXPECT_EQ(TextIn(summaryRows[0], "OutletCode"), "C2");
  EXPECT_EQ(TextIn(summaryRows[0], "SubRouteCode"), "SR2");
  EXPECT_EQ(TextIn(summaryRows[0], "SalesmanCode"), "S02");
  EXPECT_EQ(TextIn(summaryRows[0], "GroupProductCode"), "G2");

  const auto log = rowsOf(directLog(), true);
  ASSERT_EQ(log.size(), 1u);
  const std::pair<const char*, double> logNumbers[] = {
      {"ServerConfirmNumber", 1}, {"DateTRN", 45357},     {"TypeOfTRN", 16},
      {"CreditTerm", 30},         {"CreditRemain", 2500}, {"NumberOfItems", 3},
      {"PaymentMethod", 1},       {"TermOfPayment", 30},  {"NominalValue", 1050},
      {"AllDiscountValue", 280},  {"TaxValue", 100},      {"OtherFixDiscountValue", 5}};
  for (const auto& [column, number] : logNumbers) EXPECT_EQ(NumberIn(log[0], column), number) << column;
  // The log's Division is stored padded with spaces to 20, while the card's and summary's group
  // codes compare as "G2".
  const std::pair<const char*, QString> logTexts[] = {
      {"NumberTRN", "AD1"},     {"DualAgreeNumber", "DUAL1"},
      {"CustomerCode", "C2"},   {"CustomerType", "RETAIL"},
      {"UnderSubRoute", "SR2"}, {"SalesmanCode", "S02"},
      {"Hierarchie", "HX0001"}, {"Division", QStringLiteral("G2").leftJustified(20, QLatin1Char(' '))}};
  for (const auto& [column, text] : logTexts) EXPECT_EQ(TextIn(log[0], column), text) << column;

  // sent again: booked again
  EXPECT_EQ(exchange(*client, DirectCommand(DirectFields())), "(ARDirectTransactionAccepted)C/SI/0000002");
  // There is no duplicate check: the same entry makes a second card row and a second log row, and
  // the one summary row's NumberOfInvoice rises to 2.
  EXPECT_EQ(rowsOf(cardTable()).size(), 2u);
  EXPECT_EQ(NumberIn(rowsOf(summaryTable())[0], "NumberOfInvoice"), 2);
  EXPECT_EQ(rowsOf(directLog(), true).size(), 2u);
}

// Each case changes a single field to a value the table columns refuse: too long, not a number,
// out of range, empty, or a quote inside a number. Each must fail the entry whole, with nothing
// partly written.
TEST_F(ARDirectRowsTest, AValueAColumnRefusesFailsTheEntryWhole) {
  struct Case {
    const char* what;
    Field change;
  };
  const Case cases[] = {
      {"customer code of 13 characters", {61, "C234567890123"}},
      {"customer code of 20 characters", {61, "C2345678901234567890"}},
      {"salesman of 13 characters", {181, "S234567890123"}},
      {"customer type of 13 characters", {101, "RETAIL0000000"}},
      {"hierarchy of 55 characters", {201, QString(55, QLatin1Char('H')), 100}},
      {"letters in the credit term", {141, "abc"}},
      {"a number of items out of range", {301, "40000"}},
      {"an empty payment method", {321, ""}},
      {"an apostrophe in a number field", {141, "3'0"}},
  };
  auto client = connect();
  // A snapshot of every table, compared after all the refusals to show that no partial rows or
  // counter change remain.
  const auto before = everything();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(exchange(*client, DirectCommand(With(DirectFields(), {c.change}))), kDirectRefused);
    // A refused entry draws no number, so the counter stays 0 through every case.
    EXPECT_EQ(storedConfirmNumber(), 0);
  }
  EXPECT_EQ(everything(), before);
  // An apostrophe in the customer code is stored as text, and the entry is accepted and takes the
  // first number.
  EXPECT_EQ(exchange(*client, DirectCommand(With(DirectFields(), {{61, "C'2"}}))),
            "(ARDirectTransactionAccepted)C/SI/0000001");
}

// The entry writes ReferenceNumber, which a card made before the payment columns lacks: it is booked
// when first sent all the same, and the entry on the card takes its payment.
TEST_F(ARDirectRowsTest, ACardWithoutThePaymentColumnsTakesAnEntryAtOnce) {
  // The card has an OLD1 row and no payment columns, ReferenceNumber among them.
  makeCardWithoutPaymentColumns();
  auto client = connect();
  EXPECT_EQ(exchange(*client, DirectCommand(DirectFields())), "(ARDirectTransactionAccepted)C/SI/0000001");
  auto card = rowsOf(cardTable());
  // The old row stays with a null ReferenceNumber. The new AD1 row holds DUAL1 and the first
  // number, and the summary and log get one row each.
  ASSERT_EQ(card.size(), 2u);
  EXPECT_EQ(TextIn(card[0], "NumberTRN"), "OLD1");
  EXPECT_TRUE(card[0].value(QStringLiteral("referencenumber")).isNull());
  EXPECT_EQ(TextIn(card[1], "NumberTRN"), "AD1");
  EXPECT_EQ(TextIn(card[1], "ReferenceNumber"), "DUAL1");
  EXPECT_EQ(NumberIn(card[1], "ServerConfirmNumber"), 1);
  const auto summaryRows = rowsOf(summaryTable());
  ASSERT_EQ(summaryRows.size(), 1u);
  EXPECT_EQ(NumberIn(summaryRows[0], "NumberOfInvoice"), 1);
  EXPECT_EQ(rowsOf(directLog(), true).size(), 1u);

  // A payment for customer C2 and invoice AD1, dated 45357 and in group G2, aimed at the entry
  // just booked.
  const std::vector<Field> payment =
      With(PaymentFields(), {{201, "C2"}, {241, "AD1"}, {321, "1"}, {441, "45357"}, {461, "G2"}});
  // The payment lands on the AD1 row (PaymentAmount 300, PaymentDate 45357) and adds a third row
  // that carries its reference REF9.
  EXPECT_EQ(exchange(*client, PaymentCommand(payment)), "(ARPaymentTransactionAccepted)C/SI/0000002");
  card = rowsOf(cardTable());
  ASSERT_EQ(card.size(), 3u);
  EXPECT_EQ(NumberIn(card[1], "PaymentAmount"), 300);
  EXPECT_EQ(NumberIn(card[1], "PaymentDate"), 45357);
  EXPECT_EQ(TextIn(card[2], "ReferenceNumber"), "REF9");
}

// The import's booking, tested directly.
class ImportTest : public PaymentWireTest {
 protected:
  // As the import window binds it.
  ar::ARContext arContext() {
    // The context is built from the fixture's protocol, openers, period, working date, site code
    // and computer name.
    return dispatch::MakeImportARContext(*f.protocol, openers, period, workingDate, siteCode, computerName);
  }
  QString importText(const QString& number) {
    // An import line is the token, the word "Direct" and a 500-character record, with the number
    // under test at 21.
    return "@@SendingARDirectToARCard@@Direct" + Record(500, With(DirectFields(), {{21, number}}));
  }
  // One booking as a run of its own makes it: the files opened for it, closed after it.
  static dao::Result<ar::ImportEntry> accept(ar::ARContext& ctx, const QString& commandText) {
    ar::ImportFiles files(ctx);
    // A failure to open the files is returned as the result's error; nothing is booked.
    if (dao::Status opened = files.open(); !opened) return opened.error();
    return ar::AcceptDataFromFileImport(files, commandText);
  }
};

// An import is first checked against the card, the current archive and last year's archive; only
// then does it book the card and summary rows.
TEST_F(ImportTest, OneCheckOnTheCardAndTheTwoArchivesThenCardAndSummary) {
  ar::ARContext ctx = arContext();
  seedCard();  // INV1 on the card, of another customer and kind
  const QString lastYear = f.protocol->PathOf(database::FileOpeners::SvTrnSI(QStringLiteral("2023")));
  // "inv1" matches the seeded INV1, although the customer and kind differ and the letter case is
  // not the same, so the stage is Exist, no number is drawn, and checking last year's archive does
  // not create its file.
  auto exist = accept(ctx, importText(QStringLiteral("inv1")));
  ASSERT_TRUE(exist.ok()) << exist.error().description.toStdString();
  EXPECT_EQ(exist->stage, ar::ImportStage::Exist);
  EXPECT_EQ(storedConfirmNumber(), 0);
  EXPECT_FALSE(QFile::exists(lastYear)) << "a read created last year's file";

  // AD7 is new: it is booked on the card and summary with the first number and stops at GLPending.
  // The import writes no direct-log row.
  auto saved = accept(ctx, importText(QStringLiteral("AD7")));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->stage, ar::ImportStage::GLPending);
  EXPECT_EQ(storedConfirmNumber(), 1);
  EXPECT_EQ(rowsOf(cardTable()).size(), 2u);
  EXPECT_EQ(rowsOf(summaryTable()).size(), 1u);
  EXPECT_TRUE(rowsOf(directLog(), true).empty());

  // settled last year and archived there: still there
  auto opened = openers.OpenFileHistoryOfYear(QStringLiteral("2023"), database::YearFilePurpose::Read);
  // The read succeeds but finds no 2023 file, so the optional is empty.
  ASSERT_TRUE(opened.ok());
  ASSERT_FALSE(opened->has_value());
  {
    // Creates last year's file with an archive table that holds OLD1, so the next import finds it
    // there.
    auto created = f.protocol->Open(database::FileOpeners::SvTrnSI(QStringLiteral("2023")));
    ASSERT_TRUE(created.ok());
    dao::Database db = *created;
    ASSERT_TRUE(database::CreateARCardArchiveTable(db, archiveTable(QStringLiteral("2023"))).ok());
    auto rs = db.openRecordset(archiveTable(QStringLiteral("2023")));
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("NumberInv"), dao::Value::text(QStringLiteral("OLD1"))).ok());
    ASSERT_TRUE(rs->update().ok());
  }
  // OLD1 is found in last year's archive, so the stage is Exist and the counter stays at 1.
  auto archived = accept(ctx, importText(QStringLiteral("OLD1")));
  ASSERT_TRUE(archived.ok());
  EXPECT_EQ(archived->stage, ar::ImportStage::Exist);
  EXPECT_EQ(storedConfirmNumber(), 1);

  // a value the summary refuses books nothing
  auto refused = accept(ctx, "@@SendingARDirectToARCard@@Direct" +
                                 Record(500, With(DirectFields(), {{21, "AD8"}, {61, "C234567890123"}})));
  // A 13-character customer code is refused by the summary: the result is an error, no number is
  // drawn, and the card still has two rows.
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(storedConfirmNumber(), 1);
  EXPECT_EQ(rowsOf(cardTable()).size(), 2u);
}

// A booking writes ReferenceNumber, which a card made before the payment columns lacks: the import
// books its rows all the same, and the next run finds them there.
TEST_F(ImportTest, ACardWithoutThePaymentColumnsTakesTheImportAtOnce) {
  makeCardWithoutPaymentColumns();
  ar::ARContext ctx = arContext();
  // The booking succeeds on a card without ReferenceNumber and adds AD7 beside the old OLD1 row
  // with the first number.
  auto saved = accept(ctx, importText(QStringLiteral("AD7")));
  ASSERT_TRUE(saved.ok()) << saved.error().description.toStdString();
  EXPECT_EQ(saved->stage, ar::ImportStage::GLPending);
  auto card = rowsOf(cardTable());
  ASSERT_EQ(card.size(), 2u);
  EXPECT_EQ(TextIn(card[0], "NumberTRN"), "OLD1");
  EXPECT_EQ(TextIn(card[1], "NumberTRN"), "AD7");
  EXPECT_EQ(NumberIn(card[1], "ServerConfirmNumber"), 1);

  // A second import of AD7 reports GLPending again but adds no card row: the run finds the row it
  // booked before.
  auto again = accept(ctx, importText(QStringLiteral("AD7")));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->stage, ar::ImportStage::GLPending);
  EXPECT_EQ(rowsOf(cardTable()).size(), 2u);
}

// A named year must be exactly four digits. "24", "20245", "2O24", an empty string and "-202" all
// fail, and a valid year whose file is missing gives an empty optional without creating the file.
TEST(NamedYearOpenerTest, ReadsNeverCreateAndYearsHaveFourDigits) {
  test::DatabaseFixture f;
  database::CurrentPeriod period;
  database::FileOpeners openers(*f.protocol, period);
  for (const char* year : {"24", "20245", "2O24", "", "-202"}) {
    auto opened = openers.OpenFileHistoryOfYear(QString::fromLatin1(year), database::YearFilePurpose::Read);
    EXPECT_FALSE(opened.ok()) << year;
  }
  auto missing = openers.OpenFileHistoryOfYear(QStringLiteral("2019"), database::YearFilePurpose::Read);
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
  EXPECT_FALSE(QFile::exists(f.protocol->PathOf(database::FileOpeners::SvTrnSI(QStringLiteral("2019")))));
}

}  // namespace
}  // namespace si::dispatch::testing
