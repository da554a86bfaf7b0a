/*
 * Tests the re-send path of the payment socket. Re-sent invoice headers and detail lines go only
 * into per-week log tables in a year's history file, plus cost records when the invoice number
 * carries the /S mark. Re-sent AR lines are booked, by their kind, either on the AR card and its
 * summary or on the pending card and pending summary. Each test connects through PaymentWireTest,
 * sends fixed-width commands and reads the tables back with rowsOf, yearRows and costRows. A
 * repeat must be stored once, and a message a table cannot take must store nothing and get no
 * reply while the connection keeps serving.
 */
#include <gtest/gtest.h>

#include <QDir>

#include <optional>

#include "dao/open_or_create.h"
#include "database/layouts/ar_layouts.h"
#include "database/layouts/invoice_layouts.h"
#include "database/openers.h"
#include "invoice/invoice_messages_builder.h"
#include "payment_fixture.h"
#include "support/warning_log.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"

namespace si::dispatch::testing {
namespace {

using invoice::testing::FixedMessage;
using invoice::testing::NumberIn;
using invoice::testing::ResentDetailCommand;
using invoice::testing::ResentHeaderCommand;
using invoice::testing::TestInvoice;
using invoice::testing::TestLine;
using invoice::testing::TextIn;

// Reply to an accepted re-sent header, given also when the header was already logged.
constexpr char kHeaderAccepted[] = "@@ReSendHeader-Accepted@@";
// Reply to an accepted re-sent detail message, including one that adds no line.
constexpr char kDetailAccepted[] = "@@ReSendDetail-Accepted@@";
// Reply to an accepted re-sent AR line, given also to a repeat that books nothing.
constexpr char kLineAccepted[] = "@@ReSendARData-Accepted@@";

// Builds an invoice with the given number and two identical lines of 3 packages of 12 units at 120
// with a cost of 300; every other field keeps TestInvoice's defaults.
TestInvoice ResentInvoice(const QString& number) {
  TestInvoice invoice;
  invoice.number = number;
  invoice.reference = QStringLiteral("REF-1");
  TestLine line;
  line.item = QStringLiteral("ITEM1");
  line.quantity = 3;
  line.unitsPerPackage = 12;
  line.price = 120;
  line.cogs = 300;
  invoice.lines = {line, line};
  return invoice;
}

// Names a week's log tables: a fixed prefix, then the week code, then the site suffix, so week
// 20240301 gives InvoiceHeaderLogFilePeriod20240301 followed by site().
class ResentInvoiceTest : public PaymentWireTest {
 protected:
  QString headerLogOf(const QString& period) const {
    return QStringLiteral("InvoiceHeaderLogFilePeriod") + period + site();
  }
  QString detailLogOf(const QString& period) const {
    return QStringLiteral("InvoiceDetailsLogFilePeriod") + period + site();
  }
};

TEST_F(ResentInvoiceTest, AHeaderIsLoggedOnceInTheWeekItNames) {
  auto client = connect();
  const TestInvoice invoice = ResentInvoice(QStringLiteral("INV/0007"));
  const QByteArray command = ResentHeaderCommand(invoice, QStringLiteral("42"), QStringLiteral("20240301"),
                                                 QString(30, QLatin1Char('T')));
  // Sent twice, logged once.
  EXPECT_EQ(exchange(*client, command), kHeaderAccepted);
  EXPECT_EQ(exchange(*client, command), kHeaderAccepted);

  const auto rows = rowsOf(headerLogOf(QStringLiteral("20240301")), true);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(NumberIn(rows[0], "ServerConfirmNumber"), 42);
  EXPECT_EQ(NumberIn(rows[0], "GrossSales"), 1234.5);
  // Both lines are counted, as detail records 1 to 2.
  EXPECT_EQ(NumberIn(rows[0], "DetailRecNoStart"), 1);
  EXPECT_EQ(NumberIn(rows[0], "DetailRecNoEnd"), 2);
  // The 30-character text is stored as its first 20 characters.
  EXPECT_EQ(TextIn(rows[0], "OtherTaxProperties"), QString(20, QLatin1Char('T')));
  // An empty text column holds one blank, while columns the header does not fill stay null.
  EXPECT_EQ(TextIn(rows[0], "UserID"), " ");
  EXPECT_TRUE(rows[0].value(QStringLiteral("callsby")).isNull());
  EXPECT_TRUE(rows[0].value(QStringLiteral("installment")).isNull());
  // Nothing beyond the log: no number, no AR card, no cost records.
  EXPECT_EQ(storedConfirmNumber(), 0);
  EXPECT_TRUE(cardRows().empty());
  EXPECT_TRUE(costRows().empty());

  // The same number on another day is another invoice.
  TestInvoice later = invoice;
  // The same invoice number a day later is a separate invoice with its own row.
  later.date += 1;
  EXPECT_EQ(exchange(*client, ResentHeaderCommand(later, QStringLiteral("43"), QStringLiteral("20240301"))),
            kHeaderAccepted);
  EXPECT_EQ(rowsOf(headerLogOf(QStringLiteral("20240301")), true).size(), 2u);
}

TEST_F(ResentInvoiceTest, AnotherYearsWeekGoesIntoThatYearsFile) {
  auto client = connect();
  const TestInvoice invoice = ResentInvoice(QStringLiteral("INV/0008"));
  // A week in December 2023 goes to the 2023 history file.
  EXPECT_EQ(exchange(*client, ResentHeaderCommand(invoice, QStringLiteral("5"), QStringLiteral("20231205"))),
            kHeaderAccepted);
  EXPECT_EQ(exchange(*client, ResentDetailCommand(invoice, {.count = QStringLiteral("1"),
                                                            .period = QStringLiteral("20231205")})),
            kDetailAccepted);
  EXPECT_EQ(yearRows(QStringLiteral("2023"), headerLogOf(QStringLiteral("20231205"))).size(), 1u);
  EXPECT_EQ(yearRows(QStringLiteral("2023"), detailLogOf(QStringLiteral("20231205"))).size(), 1u);
  // Nothing of it lands in the same-named table read without a year.
  EXPECT_TRUE(rowsOf(headerLogOf(QStringLiteral("20231205")), true).empty());
}

TEST_F(ResentInvoiceTest, LinesAddOnlyTheMissingCopiesAfterTheLargestNoUrut) {
  auto client = connect();
  const TestInvoice invoice = ResentInvoice(QStringLiteral("INV/0009"));
  // A count of 1 logs one line; the default count then adds only the missing copy, and a repeat
  // adds nothing.
  EXPECT_EQ(exchange(*client, ResentDetailCommand(invoice, {.count = QStringLiteral("1")})), kDetailAccepted);
  EXPECT_EQ(exchange(*client, ResentDetailCommand(invoice)), kDetailAccepted);
  EXPECT_EQ(exchange(*client, ResentDetailCommand(invoice)), kDetailAccepted);
  // 2.4 against 2 held: below one half, nothing more.
  EXPECT_EQ(exchange(*client, ResentDetailCommand(invoice, {.count = QStringLiteral("2.4")})),
            kDetailAccepted);
  auto rows = rowsOf(detailLogOf(QStringLiteral("20240301")), true);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(NumberIn(rows[0], "NoUrut"), 1);
  EXPECT_EQ(NumberIn(rows[1], "NoUrut"), 2);
  EXPECT_EQ(TextIn(rows[1], "BonusCode"), " ");
  // Unfilled detail columns stay null, and empty text columns hold one blank.
  EXPECT_TRUE(rows[1].value(QStringLiteral("cogstaxexcl")).isNull());
  // No "/S" in the number: no cost records.
  EXPECT_TRUE(costRows().empty());

  // A header sent now starts after the lines already there.
  EXPECT_EQ(exchange(*client, ResentHeaderCommand(ResentInvoice(QStringLiteral("INV/0010")),
                                                  QStringLiteral("9"), QStringLiteral("20240301"))),
            kHeaderAccepted);
  const auto headers = rowsOf(headerLogOf(QStringLiteral("20240301")), true);
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(NumberIn(headers[0], "DetailRecNoStart"), 3);
  EXPECT_EQ(NumberIn(headers[0], "DetailRecNoEnd"), 4);
}

TEST_F(ResentInvoiceTest, NoUrutFollowsTheLargestNotTheCount) {
  // One row numbered 7 (the rows before it deleted): the next is 8, not 2.
  auto file = openers.OpenFileHistoryOfYear(QStringLiteral("2024"), database::YearFilePurpose::Create);
  ASSERT_TRUE(file.ok());
  dao::Database db = **file;
  const QString log = detailLogOf(QStringLiteral("20240301"));
  // openOrCreate runs the lambda to create the table only when it is absent.
  auto rs = dao::openOrCreate(db, log, [&] { return database::CreateInvoiceDetailLogTable(db, log); });
  ASSERT_TRUE(rs.ok());
  ASSERT_TRUE(rs->addNew().ok());
  ASSERT_TRUE(rs->setValue(QStringLiteral("NoUrut"), dao::Value::single(7)).ok());
  ASSERT_TRUE(rs->update().ok());
  rs->close();
  auto client = connect();
  EXPECT_EQ(exchange(*client, ResentDetailCommand(ResentInvoice(QStringLiteral("INV/0015")))),
            kDetailAccepted);
  const auto rows = rowsOf(log, true);
  ASSERT_EQ(rows.size(), 3u);
  // The two new lines follow the largest NoUrut, as 8 and 9.
  EXPECT_EQ(NumberIn(rows[1], "NoUrut"), 8);
  EXPECT_EQ(NumberIn(rows[2], "NoUrut"), 9);
}

TEST_F(ResentInvoiceTest, ASalesOrderNumberFillsTheCostRecordsToo) {
  auto client = connect();
  // The /S in the number marks a sales order, so each logged line also writes a cost record.
  const TestInvoice invoice = ResentInvoice(QStringLiteral("SO/S/0011"));
  EXPECT_EQ(exchange(*client, ResentDetailCommand(invoice)), kDetailAccepted);
  EXPECT_EQ(exchange(*client, ResentDetailCommand(invoice)), kDetailAccepted);
  auto cost = costRows();
  // The repeat adds no cost records: there are two, one per line.
  ASSERT_EQ(cost.size(), 2u);
  EXPECT_EQ(TextIn(cost[0], "OutletCode"), "OUT1");
  // 3 packages of 12 units give 36, and the price per unit is 120 / 12 = 10.
  EXPECT_EQ(NumberIn(cost[0], "InvoiceQty"), 36);
  EXPECT_EQ(NumberIn(cost[0], "InvoicePrice"), 10);
  EXPECT_EQ(NumberIn(cost[0], "ItemHPP"), 7.5);
  // 30 * (3 * 120 / 720) = 15
  EXPECT_EQ(NumberIn(cost[0], "OtherFixDiscount"), 15);
  EXPECT_EQ(TextIn(cost[0], "BonusCode"), "  ");
  EXPECT_EQ(NumberIn(cost[0], "BonusHPP"), 0);

  // An invoice gross of 0 and a unit factor of 0 give 0, not a failure.
  TestInvoice odd = ResentInvoice(QStringLiteral("SO/S/0012"));
  // The first line gets a unit factor of 0; with count 1 only that line is taken, and the gross is
  // 0.
  odd.lines[0].unitsPerPackage = 0;
  EXPECT_EQ(exchange(*client,
                     ResentDetailCommand(odd, {.count = QStringLiteral("1"), .gross = QStringLiteral("0")})),
            kDetailAccepted);
  cost = costRows();
  ASSERT_EQ(cost.size(), 3u);
  EXPECT_EQ(NumberIn(cost[2], "InvoicePrice"), 0);
  EXPECT_EQ(NumberIn(cost[2], "ItemHPP"), 0);
  EXPECT_EQ(NumberIn(cost[2], "OtherFixDiscount"), 0);

  // A small s is no sales-order mark.
  EXPECT_EQ(exchange(*client, ResentDetailCommand(ResentInvoice(QStringLiteral("SO/s/0013")))),
            kDetailAccepted);
  EXPECT_EQ(costRows().size(), 3u);
}

// The quantity is read as the intake reads it: blanks are 0, text after the number is left out.
TEST_F(ResentInvoiceTest, AQuantityIsReadAsTheIntakeReadsIt) {
  auto client = connect();
  const TestInvoice invoice = ResentInvoice(QStringLiteral("SO/S/0016"));
  // Each send has count 1 and differs only in quantity: blank reads as 0, "2 PCS" as 2, and " 2"
  // matches the line stored by the second send.
  for (const QString& quantity : {QString(), QStringLiteral("2 PCS"), QStringLiteral(" 2")}) {
    EXPECT_EQ(exchange(*client, ResentDetailCommand(invoice, {.count = QStringLiteral("1"), .quantity = quantity})),
              kDetailAccepted)
        << quantity.toStdString();
  }
  // The third names the second's stored line: nothing more.
  const auto rows = rowsOf(detailLogOf(QStringLiteral("20240301")), true);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(NumberIn(rows[0], "OrderQty"), 0);
  EXPECT_EQ(NumberIn(rows[1], "OrderQty"), 2);
  const auto cost = costRows();
  ASSERT_EQ(cost.size(), 2u);
  EXPECT_EQ(NumberIn(cost[0], "InvoiceQty"), 0);
  // 2 packages of 12 units give 24.
  EXPECT_EQ(NumberIn(cost[1], "InvoiceQty"), 24);
}

TEST_F(ResentInvoiceTest, AMessageTheLogsCannotTakeStoresNothingAndGetsNoReply) {
  const TestInvoice invoice = ResentInvoice(QStringLiteral("SO/S/0014"));
  // Refused in turn: a confirmation number with a letter, month 13, a period too short, an empty
  // period, a count of 32768, a seven-character period, a date that is not a number, and an outlet
  // too wide.
  const QByteArray refused[] = {
      ResentHeaderCommand(invoice, QStringLiteral("12a"), QStringLiteral("20240301")),
      ResentHeaderCommand(invoice, QStringLiteral("12"), QStringLiteral("20241301")),
      ResentHeaderCommand(invoice, QStringLiteral("12"), QStringLiteral("2024")),
      ResentHeaderCommand(invoice, QStringLiteral("12"), QString()),
      ResentDetailCommand(invoice, {.count = QStringLiteral("32768")}),
      ResentDetailCommand(invoice, {.period = QStringLiteral("2024030")}),
      ResentDetailCommand(invoice, {.date = QStringLiteral("1 Or 1=1")}),
      // an outlet wider than the cost record's column
      ResentDetailCommand(invoice, {.outlet = QStringLiteral("OUTLET-CODE-13")}),
  };
  auto client = connect();
  for (const QByteArray& command : refused) {
    client->send(command);
    // Only the end of the command is printed on failure.
    EXPECT_TRUE(client->expectSilence()) << command.right(100).constData();
  }
  EXPECT_TRUE(rowsOf(detailLogOf(QStringLiteral("20240301")), true).empty());
  EXPECT_TRUE(rowsOf(headerLogOf(QStringLiteral("20240301")), true).empty());
  EXPECT_TRUE(costRows().empty());
  // The server serves on.
  EXPECT_EQ(exchange(*client, ResentDetailCommand(invoice)), kDetailAccepted);
}

// A re-sent header carries a confirmation number the server gave: a whole number 0..999999. Any other
// text stores nothing, gets no reply and is logged by the field's name, and the station's later intake
// of the invoice posts it under a number of its own. A number the server gives is stored as sent, and
// the intake then answers the invoice as logged under it.
TEST_F(ResentInvoiceTest, AConfirmationNumberIsAWholeNumberTheServerGives) {
  struct Case {
    const char* text;
    std::optional<int> stored;  // none: refused
  };
  // Refused: values outside the int range, fractions, values above 999999, and negatives; 12.0 is
  // a whole number and is stored as 12.
  const Case cases[] = {
      {"1e300", {}},   {"-1e300", {}}, {"2147483648", {}}, {"9.3e18", {}},     {"1.5", {}},
      {"1000000", {}}, {"-1", {}},     {"0", 0},           {"999999", 999999}, {"12.0", 12},
  };
  const QString week = QLatin1String(invoice::testing::kPeriodCode);
  auto client = connect();
  int taken = 0;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TestInvoice invoice = ResentInvoice(QStringLiteral("INV/C%1").arg(++n));
    const QByteArray command = ResentHeaderCommand(invoice, QLatin1String(c.text), week);
    // An accepted number is logged as sent, and the later intake of the same invoice answers with
    // it.
    if (c.stored) {
      EXPECT_EQ(exchange(*client, command), kHeaderAccepted);
      const auto rows = rowsOf(headerLogOf(week), true);
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(TextIn(rows.back(), "NumberInvoice"), invoice.number);
      EXPECT_EQ(NumberIn(rows.back(), "ServerConfirmNumber"), *c.stored);
      EXPECT_EQ(postOver(*client, invoice), invoice::testing::CompletionReply(*c.stored));
      continue;
    }
    const auto before = rowsOf(headerLogOf(week), true);
    {
      test::WarningLog warnings;
      client->send(command);
      EXPECT_TRUE(client->expectSilence());
      // The warning names the field and quotes the refused text.
      EXPECT_TRUE(warnings.holds({QStringLiteral("confirmation number"), QLatin1String(c.text)}))
          << warnings.lines().join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_TRUE(rowsOf(headerLogOf(week), true) == before) << "a header was stored";
    // For a refused header's invoice, the intake takes the next server number: 1 at the first
    // refusal, 2 at the next.
    EXPECT_EQ(postOver(*client, invoice), invoice::testing::CompletionReply(++taken));
  }
  // Only the seven refused cases took server numbers, so the counter equals their count.
  EXPECT_EQ(storedConfirmNumber(), taken);
}

// A station's text names the week: only a week a calendar can have, and a year's file is made only for
// the current week's year (2024) or the year before; an existing file of any year takes the message.
TEST_F(ResentInvoiceTest, APeriodCodeMakesOnlyAWeeksTablesAndOnlyThisOrLastYearsFile) {
  struct Case {
    const char* code;
    bool header;
    bool accepted;
  };
  // Refused: year 0000, week 99, week 00, week 06 of March 2024, a 2025 week, and 2022 weeks while
  // no 2022 file exists. Accepted: 2023 weeks and week 05 of March 2024.
  const Case cases[] = {
      {"00000101", true, false},  {"99991299", false, false}, {"20250100", true, false},
      {"20240306", false, false}, {"20240300", false, false}, {"20250101", true, false},
      {"20220101", true, false},  {"20220101", false, false}, {"20230501", true, true},
      {"20230501", false, true},  {"20240305", false, true},
  };
  auto client = connect();
  int n = 0;
  for (const Case& c : cases) {
    const QString code = QLatin1String(c.code);
    SCOPED_TRACE(c.code);
    const TestInvoice invoice = ResentInvoice(QStringLiteral("INV/P%1").arg(++n));
    const QByteArray command = c.header ? ResentHeaderCommand(invoice, QStringLiteral("5"), code)
                                        : ResentDetailCommand(invoice, {.count = QStringLiteral("1"), .period = code});
    // Collects the warnings logged while this case runs.
    test::WarningLog warnings;
    if (c.accepted) {
      EXPECT_EQ(exchange(*client, command), c.header ? kHeaderAccepted : kDetailAccepted);
      EXPECT_EQ(yearRows(code.left(4), c.header ? headerLogOf(code) : detailLogOf(code)).size(), 1u);
    } else {
      client->send(command);
      EXPECT_TRUE(client->expectSilence());
      // A refused code is named in a warning.
      EXPECT_TRUE(warnings.holds({code})) << warnings.lines().join(QLatin1Char('\n')).toStdString();
    }
  }
  // Last year's file was made beside this year's; no other.
  const QDir data(f.folder.path() + QStringLiteral("/SvrSI"));
  // Only the 2023 and 2024 files exist; the refused 2022 and 2025 messages made none.
  EXPECT_EQ(data.entryList({QStringLiteral("SvTrnSI*.") + site()}, QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("SvTrnSI2023.") + site(), QStringLiteral("SvTrnSI2024.") + site()}));

  // A file of an earlier year that is there takes the week's message.
  ASSERT_TRUE(openers.OpenFileHistoryOfYear(QStringLiteral("2022"), database::YearFilePurpose::Create).ok());
  EXPECT_EQ(exchange(*client, ResentHeaderCommand(ResentInvoice(QStringLiteral("INV/P99")), QStringLiteral("5"),
                                                  QStringLiteral("20220101"))),
            kHeaderAccepted);
  EXPECT_EQ(yearRows(QStringLiteral("2022"), headerLogOf(QStringLiteral("20220101"))).size(), 1u);
}

// ---- Re-sent AR lines -----------------------------------------------------------------------------

std::vector<Field> SalesLine() {
  // A kind-9 sales line with each value keyed by its start position; 41 carries the invoice
  // number, 61 the customer, 81 the kind, 161 the product group and 181 a year.
  return {{1, "7"},     {21, "45300"}, {41, "INV1"}, {61, "C1"},    {81, "9"},       {101, "REF1"},
          {121, "100"}, {141, "30"},   {161, "G1"},  {181, "2024"}, {201, "1234.50"}};
}

// Puts the re-send prefix before the fields laid out in a 220-character record.
QByteArray LineCommand(const std::vector<Field>& fields) {
  return "@@Re-SendMissedARData@@" + Record(220, fields).toLatin1();
}

using ResentARLineTest = PaymentWireTest;

TEST_F(ResentARLineTest, ASalesLineIsBookedOnceWithItsSummary) {
  auto client = connect();
  EXPECT_EQ(exchange(*client, LineCommand(SalesLine())), kLineAccepted);
  // The kind " 9.00" reads as 9, so this is the same line and books nothing more.
  EXPECT_EQ(exchange(*client, LineCommand(With(SalesLine(), {{81, " 9.00"}}))), kLineAccepted);
  // A further installment: same date and number, another confirmation number.
  EXPECT_EQ(exchange(*client, LineCommand(With(SalesLine(), {{1, "8"}}))), kLineAccepted);

  const auto card = rowsOf(cardTable());
  // The first line and the installment give two card rows.
  ASSERT_EQ(card.size(), 2u);
  EXPECT_EQ(NumberIn(card[0], "TypeOfTRN"), 9);
  EXPECT_EQ(NumberIn(card[0], "SalesAmount"), 1234.5);
  // The giro due date takes the date given at position 21.
  EXPECT_EQ(NumberIn(card[0], "GiroDueDate"), 45300);
  EXPECT_EQ(TextIn(card[0], "DocumentName"), " ");
  const auto summary = rowsOf(summaryTable());
  ASSERT_EQ(summary.size(), 1u);
  // The summary folds both rows: two invoices, sales of 2 × 1234.5 = 2469, and tax of 2 × 100 =
  // 200.
  EXPECT_EQ(NumberIn(summary[0], "NumberOfInvoice"), 2);
  EXPECT_EQ(NumberIn(summary[0], "TaxAmount"), 200);
  EXPECT_EQ(NumberIn(summary[0], "SalesAmount"), 2469);
  EXPECT_TRUE(summary[0].value(QStringLiteral("subroutecode")).isNull());
  // Re-sent lines take no server confirmation number.
  EXPECT_EQ(storedConfirmNumber(), 0);
}

// A sales line writes ReferenceNumber, DocumentName and DocumentNote, and an other line is looked up on
// the card by two of them, which a card made before the payment columns lacks: either line is stored
// when first sent all the same, and sent again it is answered as before and stored once.
TEST_F(ResentARLineTest, ACardWithoutThePaymentColumnsTakesALineAtOnce) {
  struct Case {
    const char* what;
    std::vector<Field> line;
    bool sales;
  };
  const Case cases[] = {{"sales line", SalesLine(), true},
                        {"other line", With(SalesLine(), {{81, "16"}}), false}};
  const QString pendingCard = QStringLiteral("PendingDetailARCard") + site();
  const QString pendingSummary = QStringLiteral("PendingARSummaryOutlet") + site();
  auto client = connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh old-style card, with no summary and no pending tables.
    for (const QString& table : {cardTable(), summaryTable(), pendingCard, pendingSummary})
      (void)summary().dropTable(table);
    makeCardWithoutPaymentColumns();
    EXPECT_EQ(exchange(*client, LineCommand(c.line)), kLineAccepted);
    EXPECT_EQ(exchange(*client, LineCommand(c.line)), kLineAccepted);

    const auto card = rowsOf(cardTable());
    const auto pending = rowsOf(pendingCard);
    // A sales line is booked on the card beside the old row OLD1; an other line goes to the
    // pending card.
    ASSERT_EQ(card.size(), c.sales ? 2u : 1u);
    ASSERT_EQ(pending.size(), c.sales ? 0u : 1u);
    EXPECT_EQ(TextIn(card[0], "NumberTRN"), "OLD1");
    // The old row gains the documentnote column, left null.
    ASSERT_TRUE(card[0].contains(QStringLiteral("documentnote")));
    EXPECT_TRUE(card[0].value(QStringLiteral("documentnote")).isNull());
    const StoredRow& stored = c.sales ? card[1] : pending[0];
    // A pending row swaps the numbers: NumberTRN holds the line's reference, ReferenceNumber the
    // invoice number, and DocumentName is Sales.
    EXPECT_EQ(TextIn(stored, "NumberTRN"), c.sales ? "INV1" : "REF1");
    EXPECT_EQ(TextIn(stored, "ReferenceNumber"), c.sales ? "REF1" : "INV1");
    EXPECT_EQ(TextIn(stored, "DocumentName"), c.sales ? " " : "Sales");
    EXPECT_EQ(TextIn(stored, "DocumentNote"), c.sales ? " " : "REF1");
    const auto summaryRows = rowsOf(c.sales ? summaryTable() : pendingSummary);
    ASSERT_EQ(summaryRows.size(), 1u);
    EXPECT_EQ(NumberIn(summaryRows[0], "NumberOfInvoice"), 1);
  }
}

TEST_F(ResentARLineTest, ALineArchivedInTheYearItNamesIsHeldThere) {
  // A 2023 archive row with confirmation number 7, date 45300 and number INV1, matching the
  // default line.
  auto file = openers.OpenFileHistoryOfYear(QStringLiteral("2023"), database::YearFilePurpose::Create);
  ASSERT_TRUE(file.ok());
  dao::Database db = **file;
  const QString archive = archiveTable(QStringLiteral("2023"));
  auto rs = dao::openOrCreate(db, archive, [&] { return database::CreateARCardArchiveTable(db, archive); });
  ASSERT_TRUE(rs.ok());
  ASSERT_TRUE(rs->addNew().ok());
  ASSERT_TRUE(rs->setValue(QStringLiteral("ServerConfirmNumber"), dao::Value::single(7)).ok());
  ASSERT_TRUE(rs->setValue(QStringLiteral("DateInv"), dao::Value::date(45300)).ok());
  ASSERT_TRUE(rs->setValue(QStringLiteral("NumberInv"), dao::Value::text(QStringLiteral("INV1"))).ok());
  ASSERT_TRUE(rs->update().ok());
  rs->close();
  auto client = connect();
  // Naming 2023, the line is found in that archive and is not booked again.
  EXPECT_EQ(exchange(*client, LineCommand(With(SalesLine(), {{181, "2023"}}))), kLineAccepted);
  EXPECT_TRUE(rowsOf(cardTable()).empty());
  // Archived elsewhere, or a field naming no year: booked, and no archive table made anywhere.
  EXPECT_EQ(exchange(*client, LineCommand(With(SalesLine(), {{181, "20x3"}}))), kLineAccepted);
  EXPECT_EQ(rowsOf(cardTable()).size(), 1u);
  auto tables = history().tableNames();
  ASSERT_TRUE(tables.ok());
  // No 2024 archive table was created while checking.
  EXPECT_FALSE(tables->contains(archiveTable(QStringLiteral("2024")), Qt::CaseInsensitive));
}

TEST_F(ResentARLineTest, AnOtherLineIsPendingOnceByDocumentNoteAndReference) {
  auto client = connect();
  const auto note = With(SalesLine(), {{81, "16"}});
  EXPECT_EQ(exchange(*client, LineCommand(note)), kLineAccepted);
  // another customer, same note and reference: held
  EXPECT_EQ(exchange(*client, LineCommand(With(note, {{61, "C2"}}))), kLineAccepted);
  const auto pending = rowsOf(QStringLiteral("PendingDetailARCard") + site());
  ASSERT_EQ(pending.size(), 1u);
  // Kept under the line's own kind 16, with the line amount held as credit and no sales.
  EXPECT_EQ(NumberIn(pending[0], "TypeOfTRN"), 16);
  EXPECT_EQ(TextIn(pending[0], "NumberTRN"), "REF1");
  EXPECT_EQ(TextIn(pending[0], "ReferenceNumber"), "INV1");
  EXPECT_EQ(TextIn(pending[0], "DocumentName"), "Sales");
  EXPECT_EQ(NumberIn(pending[0], "CreditNoteAmount"), 1234.5);
  const auto summary = rowsOf(QStringLiteral("PendingARSummaryOutlet") + site());
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(NumberIn(summary[0], "CreditNoteAmount"), 1234.5);
  // The pending summary takes the amount as credit, not as sales.
  EXPECT_EQ(NumberIn(summary[0], "SalesAmount"), 0);
  EXPECT_TRUE(rowsOf(cardTable()).empty());
}

// The kind is read once, as the card's kind column holds it: the road the line takes and the kind it is
// stored under are that one value.
TEST_F(ResentARLineTest, TheKindChoosesTheRoadAsItIsStored) {
  // Kinds are rounded to whole numbers: 9.4 and 8.6 give 9, and 9.5 gives 10. Only kind 9 books a
  // sale, while blank or non-numeric text reads as 0 and goes pending, as does -9.
  const struct {
    const char* kind;
    bool sales;
    int stored;
  } cases[] = {{"9", true, 9},     {" 9.00", true, 9},  {"9.4", true, 9},  {"8.6", true, 9},
               {"9.5", false, 10}, {"15.5", false, 16}, {"16", false, 16}, {"12", false, 12},
               {"", false, 0},     {"abc", false, 0},   {"-9", false, -9}};
  auto client = connect();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Each case uses its own invoice number to find its row.
    const QString number = QStringLiteral("K%1").arg(++n);
    EXPECT_EQ(exchange(*client, LineCommand(With(SalesLine(), {{81, c.kind}, {41, number}}))), kLineAccepted);
    std::optional<StoredRow> stored;
    for (const StoredRow& row : rowsOf(cardTable()))
      if (TextIn(row, "NumberTRN") == number) stored = row;
    // A pending row keeps the line's invoice number in ReferenceNumber.
    for (const StoredRow& row : rowsOf(QStringLiteral("PendingDetailARCard") + site()))
      if (TextIn(row, "ReferenceNumber") == number) {
        // A line must not be both booked and pending.
        EXPECT_FALSE(stored) << "stored once";
        stored = row;
        EXPECT_FALSE(c.sales) << "pending";
      }
    ASSERT_TRUE(stored);
    EXPECT_EQ(NumberIn(*stored, "TypeOfTRN"), c.stored);
    EXPECT_EQ(NumberIn(*stored, "SalesAmount"), c.sales ? 1234.5 : 0);
  }
}

TEST_F(ResentARLineTest, ALineThatCannotBeStoredWritesNothingAndGetsNoReply) {
  // A summary row whose sub-route is three blanks.
  seedSummary({{"SubRouteCode", dao::Value::text(QStringLiteral("   "))}});
  // Refused in turn: a date containing a letter, an other line whose confirmation number is not a
  // number, and a customer and a product group too wide for their columns.
  const std::vector<Field> refused[] = {
      With(SalesLine(), {{21, "4530x"}}), With(SalesLine(), {{81, "12"}, {1, "7 Or 1=1"}}),
      With(SalesLine(), {{61, "CUSTOMER-CODE-13"}}),  // wider than the summary's outlet code
      With(SalesLine(), {{161, "GROUP-PRODUCT"}}),    // wider than the card's product group
  };
  const auto summaryBefore = rowsOf(summaryTable());
  auto client = connect();
  for (const auto& fields : refused) {
    client->send(LineCommand(fields));
    EXPECT_TRUE(client->expectSilence());
  }
  EXPECT_TRUE(rowsOf(cardTable()).empty());
  EXPECT_TRUE(rowsOf(QStringLiteral("PendingDetailARCard") + site()).empty());
  // The seeded summary row is unchanged.
  EXPECT_EQ(rowsOf(summaryTable()), summaryBefore);
  // The seeded outlet's row: a blank sub-route becomes one blank.
  EXPECT_EQ(exchange(*client, LineCommand(With(SalesLine(), {{1, "70"}}))), kLineAccepted);
  const auto summary = rowsOf(summaryTable());
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(TextIn(summary[0], "SubRouteCode"), " ");
}

}  // namespace
}  // namespace si::dispatch::testing
