/*
 * Tests the handshake upgrade of weekly invoice logs and the gross-sales recalculation on a
 * history file opened through SchemaFiles. PeriodUpgradeTest builds header and detail logs in old
 * or current layouts and fills them through AddInvoice. It then runs UpgradePeriodTables with the
 * fixture's period, working date, clock, force flag and wait window. GrossSalesTest starts from
 * current-layout logs and calls RecalculateGrossSales directly, checking the ReCalcID marker table
 * that lets the recalculation run once per file unless forced. The last test checks the per-line
 * discount rule on its own.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "database/current_layouts.h"
#include "database/current_period.h"
#include "database/layouts/invoice_layouts.h"
#include "database/layouts/log_layouts.h"
#include "platform/business_clock.h"
#include "platform/wait_window.h"
#include "schema/gross_sales.h"
#include "schema/layout_upgrades.h"
#include "schema/members.h"
#include "schema/period_upgrades.h"
#include "schema/schema_files.h"

namespace si::schema::test {
namespace {

using database::TableLayout;

// Header and detail logs of the current week (code 20260302, as Week builds it) and of an earlier
// week; the names end in the same ABC that Recalculate passes.
const QString kHeader = QStringLiteral("InvoiceHeaderLogFilePeriod20260302ABC");
const QString kDetail = QStringLiteral("InvoiceDetailsLogFilePeriod20260302ABC");
const QString kEarlierHeader = QStringLiteral("InvoiceHeaderLogFilePeriod20260201ABC");
const QString kEarlierDetail = QStringLiteral("InvoiceDetailsLogFilePeriod20260201ABC");

// Takes the week from the code's last two digits and the month from digits five and six: for
// 20260302 that is week 2 and month 3, and the code is stored at ClosingGroupPeriodCodes[1].
database::CurrentPeriod Week(const QString& code) {
  database::CurrentPeriod period;
  period.LocalPeriodWeek = code.right(2).toInt();
  period.LocalPeriodMonth = static_cast<qint16>(code.mid(4, 2).toInt());
  period.ClosingGroupPeriodCodes[period.LocalPeriodWeek - 1] = code;
  return period;
}

class PeriodUpgradeTest : public ::testing::Test {
 protected:
  // Opens the 2026 history file once per test; every helper below reads and writes this one
  // handle.
  void SetUp() override { history = files.history(); }

  void Upgrade() {
    // Runs the whole handshake on the fixture's current state, so a test sets period, workingDate
    // or force before calling it.
    PeriodUpgradeContext ctx{*files.protocol, period, workingDate, clock, force, &wait};
    UpgradePeriodTables(ctx);
  }
  // Writes one header row numbered `number` and one detail row per entry of `lines`, each carrying
  // the same number in InvoiceNumber, which is how the recalculation finds an invoice's lines.
  void AddInvoice(const QString& header, const QString& detail, const QString& number,
                  const std::vector<std::pair<QString, dao::Value>>& headerValues,
                  const std::vector<std::vector<std::pair<QString, dao::Value>>>& lines) {
    std::vector<std::pair<QString, dao::Value>> h = headerValues;
    h.push_back({QStringLiteral("NumberInvoice"), dao::Value::text(number)});
    AddRows(history, header, 1, h);
    // `line` is taken by value so the number can be appended without touching the caller's
    // vectors.
    for (auto line : lines) {
      line.push_back({QStringLiteral("InvoiceNumber"), dao::Value::text(number)});
      AddRows(history, detail, 1, line);
    }
  }
  // GrossSales of the header row at `row` in stored order; -1 when the cell holds no number, so an
  // unfilled cell fails any equality check below.
  double Gross(const QString& header, int row) {
    return ColumnValues(history, header, QStringLiteral("GrossSales")).at(row).toDoubleOr(-1);
  }

  SchemaFiles files;
  dao::Database history;
  // Week 2 of March 2026; the working date of 10 March falls after its start.
  database::CurrentPeriod period = Week(QStringLiteral("20260302"));
  QDate workingDate{2026, 3, 10};
  platform::BusinessClock clock;
  bool force = false;
  platform::LoggingWaitWindow wait;
};

dao::Value D(double x) {
  return dao::Value::dbl(x);
}

// After a handshake over old logs: the current week's logs are current and filled; an earlier week's
// header log gains only UserID, CallsBy and GrossSales, worked out once that week's lines have their
// columns, so its lines get their percent-discount amounts too; the file is marked; the next handshake
// changes nothing.
TEST_F(PeriodUpgradeTest, AHandshakeBringsTheCurrentWeekUpToDateAndEarlierWeeksGainOnlyTheirColumns) {
  for (const QString& t : {kHeader, kEarlierHeader})
    ASSERT_TRUE(database::CreateTable(history, t, OldHeaderLog()).ok());
  for (const QString& t : {kDetail, kEarlierDetail})
    ASSERT_TRUE(database::CreateTable(history, t, OldDetailLog()).ok());
  // PersenDiscount is an old-layout column; the checks below show the upgrade copies it into
  // Disc1.
  AddInvoice(kHeader, kDetail, QStringLiteral("INV-1"), {},
             {{{QStringLiteral("OrderQty"), D(2)},
               {QStringLiteral("PriceSet"), D(110)},
               {QStringLiteral("PriceTax"), D(10)},
               {QStringLiteral("PersenDiscount"), D(12.5)}}});
  AddInvoice(kEarlierHeader, kEarlierDetail, QStringLiteral("INV-0"), {},
             {{{QStringLiteral("OrderQty"), D(1)},
               {QStringLiteral("PriceSet"), D(55)},
               {QStringLiteral("PriceTax"), D(10)},
               {QStringLiteral("PersenDiscount"), D(10)}}});

  // A single handshake must both add the members' columns and run the recalculation that fills
  // GrossSales and the discount amounts.
  Upgrade();

  dao::Result<dao::TableDef> header = history.tableDef(kHeader);
  dao::Result<dao::TableDef> detail = history.tableDef(kDetail);
  ASSERT_TRUE(header.ok() && detail.ok());
  // Every column of every header and detail member must now exist in the current week's logs.
  for (const UpgradeMember* m : LogMembers(true)) {
    for (const MemberColumn& c : m->columns) EXPECT_TRUE(header->field(c.name)) << c.name.toStdString();
  }
  for (const UpgradeMember* m : LogMembers(false)) {
    for (const MemberColumn& c : m->columns) EXPECT_TRUE(detail->field(c.name)) << c.name.toStdString();
  }
  EXPECT_TRUE(header->index(QStringLiteral("Ndex4")) && header->index(QStringLiteral("Ndex5")));
  // Rows that existed before the upgrade get the members' fills: 0 for Status and a single blank
  // for text columns such as CustTaxZip and CallsBy.
  EXPECT_EQ(ColumnValues(history, kHeader, QStringLiteral("Status")).at(0).toDoubleOr(-1), 0);
  EXPECT_EQ(ColumnValues(history, kHeader, QStringLiteral("CustTaxZip")).at(0).toTextOr(), " ");
  EXPECT_EQ(ColumnValues(history, kHeader, QStringLiteral("CallsBy")).at(0).toTextOr(), " ");
  EXPECT_EQ(ColumnValues(history, kDetail, QStringLiteral("Disc1")).at(0).toDoubleOr(-1), 12.5);
  // 2 × 110 at 10 % tax is 2 × 100 = 200 without tax.
  EXPECT_EQ(Gross(kHeader, 0), 200);
  // The line's discount, once its cascade exists: 12.5 % of 200 without tax.
  EXPECT_EQ(ColumnValues(history, kDetail, QStringLiteral("PersenDiscountValue")).at(0).toDoubleOr(-1), 25);

  dao::Result<dao::TableDef> earlier = history.tableDef(kEarlierHeader);
  ASSERT_TRUE(earlier.ok());
  // Three more fields than the old layout, namely UserID, CallsBy and GrossSales; Status staying
  // absent shows the current week's other members are not applied to earlier weeks.
  EXPECT_EQ(earlier->fields().size(), OldHeaderLog().fields.size() + 3);
  EXPECT_TRUE(earlier->field(QStringLiteral("UserID")) && earlier->field(QStringLiteral("CallsBy")));
  EXPECT_FALSE(earlier->field(QStringLiteral("Status")));
  // 55 at 10 % tax is 50 without tax.
  EXPECT_EQ(Gross(kEarlierHeader, 0), 50);
  // 10 % of 50 without tax.
  EXPECT_EQ(ColumnValues(history, kEarlierDetail, QStringLiteral("Disc1")).at(0).toDoubleOr(-1), 10);
  EXPECT_EQ(ColumnValues(history, kEarlierDetail, QStringLiteral("PersenDiscountValue")).at(0).toDoubleOr(-1),
            5);
  // The marker row's ReCalcID reads 1 after the first recalculation.
  EXPECT_EQ(
      ColumnValues(history, QStringLiteral("ReCalcID"), QStringLiteral("ReCalcID")).at(0).toDoubleOr(-1), 1);

  // Rows and fields of every table are captured so the second handshake can be shown to change
  // nothing, neither columns nor fills nor a second recalculation.
  const QStringList tables = *history.tableNames();
  QStringList before;
  for (const QString& t : tables) before << ShapeOf(history, t).rows << ShapeOf(history, t).fields;
  Upgrade();
  QStringList after;
  for (const QString& t : tables) after << ShapeOf(history, t).rows << ShapeOf(history, t).fields;
  EXPECT_EQ(after, before);
}

TEST_F(PeriodUpgradeTest, AWeekWithoutLogsGetsNoTableAndEmptyUserCellsAreFilledAtEveryHandshake) {
  // The earlier header is current except for CallsBy and UserID; its detail log is fully current.
  TableLayout current = database::InvoiceHeaderLayout();
  ASSERT_TRUE(
      database::CreateTable(history, kEarlierHeader,
                            OldLayout(current, {}, {QStringLiteral("CallsBy"), QStringLiteral("UserID")}))
          .ok());
  ASSERT_TRUE(database::CreateTable(history, kEarlierDetail, database::InvoiceDetailLayout()).ok());
  // No logs exist for the current week, and the upgrade must not create them.
  Upgrade();
  EXPECT_FALSE(*history.tableExists(kHeader));
  EXPECT_FALSE(*history.tableExists(kDetail));

  // A row written later without UserID/CallsBy values, one with an empty text.
  AddRows(history, kEarlierHeader, 1, {{QStringLiteral("UserID"), dao::Value::text(QString())}});
  // A second handshake reaches the row added after the first one: UserID reads as empty text
  // rather than Null, and the Null CallsBy becomes a single blank.
  Upgrade();
  const std::vector<dao::Value> user = ColumnValues(history, kEarlierHeader, QStringLiteral("UserID"));
  const std::vector<dao::Value> calls = ColumnValues(history, kEarlierHeader, QStringLiteral("CallsBy"));
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user[0].toTextOr(QStringLiteral("Null")), QString());
  EXPECT_EQ(calls[0].toTextOr(QStringLiteral("Null")), QStringLiteral(" "));
}

// Starts from current-layout logs for the current week, so only the recalculation is under test.
class GrossSalesTest : public PeriodUpgradeTest {
 protected:
  void SetUp() override {
    PeriodUpgradeTest::SetUp();
    ASSERT_TRUE(database::CreateTable(history, kHeader, database::InvoiceHeaderLayout()).ok());
    ASSERT_TRUE(database::CreateTable(history, kDetail, database::InvoiceDetailLayout()).ok());
  }
  dao::Result<RecalculationOutcome> Recalculate() {
    // 46000 is the value the run writes into ReCalcDate, as the marker test checks; force is the
    // fixture's flag, which a forced run clears.
    RecalculationRun run{force, 46000, 0.5, nullptr};
    return RecalculateGrossSales(history, QStringLiteral("ABC"), run);
  }
};

dao::Value I(int x) {
  return dao::Value::integer(x);
}

TEST_F(GrossSalesTest, GrossSalesAreTheLinesWithoutTaxPlusBonusAndMissingDiscountAmountsAreFilled) {
  // 3 × 110 and 1 × 55 at 10 % tax are 300 and 50 without tax, and with the second line's bonus of
  // 5 the gross is 355; the quote in the number must not stop its lines from being found.
  AddInvoice(kHeader, kDetail, QStringLiteral("A'1"), {},
             {{{QStringLiteral("OrderQty"), D(3)},
               {QStringLiteral("PriceSet"), D(110)},
               {QStringLiteral("PriceTax"), D(10)},
               {QStringLiteral("BonusValue"), D(0)},
               {QStringLiteral("PersenDiscountValue"), D(7)}},
              {{QStringLiteral("OrderQty"), D(1)},
               {QStringLiteral("PriceSet"), D(55)},
               {QStringLiteral("PriceTax"), D(10)},
               {QStringLiteral("BonusValue"), D(5)}}});
  // One line with incremental discounts of 10 % then 5 % on 200 without tax: 20, then 5 % of the
  // remaining 180 is 9, so 29 replaces the stored 0.
  std::vector<std::pair<QString, dao::Value>> cascade = {{QStringLiteral("OrderQty"), D(1)},
                                                         {QStringLiteral("PriceSet"), D(200)},
                                                         {QStringLiteral("PriceTax"), D(0)},
                                                         {QStringLiteral("IncrementalMethod"), I(1)},
                                                         {QStringLiteral("DiscountBeforeTaxMethod"), I(0)},
                                                         {QStringLiteral("PersenDiscountValue"), D(0)},
                                                         {QStringLiteral("Disc1"), D(10)},
                                                         {QStringLiteral("Disc2"), D(5)}};
  // Disc3 to Disc16 are 0, so only the first two steps count.
  for (int k = 3; k <= 16; ++k) cascade.push_back({QStringLiteral("Disc%1").arg(k), D(0)});
  AddInvoice(kHeader, kDetail, QStringLiteral("B2"), {}, {cascade});
  // A header log of another week whose detail log is missing is skipped.
  ASSERT_TRUE(database::CreateTable(history, kEarlierHeader, database::InvoiceHeaderLayout()).ok());
  AddRows(history, kEarlierHeader, 1, {{QStringLiteral("GrossSales"), D(9)}});

  dao::Result<RecalculationOutcome> outcome = Recalculate();
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(*outcome, RecalculationOutcome::Recalculated);
  EXPECT_EQ(Gross(kHeader, 0), 355);
  EXPECT_EQ(Gross(kHeader, 1), 200);
  EXPECT_EQ(Gross(kEarlierHeader, 0), 9);
  const std::vector<dao::Value> discount =
      ColumnValues(history, kDetail, QStringLiteral("PersenDiscountValue"));
  EXPECT_EQ(discount[0].toDoubleOr(-1), 7);  // a stored amount stays
  EXPECT_TRUE(discount[1].isNull());         // no amount, no fill
  EXPECT_EQ(discount[2].toDoubleOr(-1), 29);
}

TEST_F(GrossSalesTest, TheMarkerMakesItOncePerFileAndAForcedRunKeepsTheFirstMarker) {
  AddInvoice(kHeader, kDetail, QStringLiteral("C3"), {},
             {{{QStringLiteral("OrderQty"), D(1)},
               {QStringLiteral("PriceSet"), D(55)},
               {QStringLiteral("PriceTax"), D(10)}}});
  ASSERT_EQ(*Recalculate(), RecalculationOutcome::Recalculated);
  // The first run leaves a single marker row; its full shape is kept to compare after the forced
  // run.
  const TableShape marker = ShapeOf(history, QStringLiteral("ReCalcID"));
  ASSERT_EQ(marker.rows.size(), 1);

  // Marked: the next run reads only the marker.
  dao::Result<dao::Recordset> rs = history.openRecordset(kHeader);
  // GrossSales is overwritten with 1 so that any recalculation would be visible.
  ASSERT_TRUE(rs->edit().ok() && rs->setValue(QStringLiteral("GrossSales"), D(1)).ok() && rs->update().ok());
  rs->close();
  EXPECT_EQ(*Recalculate(), RecalculationOutcome::AlreadyDone);
  EXPECT_EQ(Gross(kHeader, 0), 1);

  // A forced run recalculates 55 at 10 % tax back to 50, clears the flag and leaves the marker as
  // the first run wrote it.
  force = true;
  EXPECT_EQ(*Recalculate(), RecalculationOutcome::Recalculated);
  EXPECT_FALSE(force);
  EXPECT_EQ(Gross(kHeader, 0), 50);
  EXPECT_EQ(ShapeOf(history, QStringLiteral("ReCalcID")), marker);
}

TEST_F(GrossSalesTest, AnInvoiceFindsItsLinesByItsNumberAsStored) {
  // A tab or a non-breaking space at an edge is part of the number; blanks are not stored.
  const QChar nbsp(0xA0);
  // Each gross is its line's price divided by 1.1, so a line joined to the wrong invoice shows up
  // as a wrong gross; the numbers differ only by an edge character.
  const struct {
    QString number;
    double price;  // of its one line, tax of 10% included
    double gross;
  } invoices[] = {{QStringLiteral("E5"), 220, 200},
                  {QStringLiteral("E5") + nbsp, 110, 100},
                  {nbsp + QStringLiteral("E6"), 330, 300},
                  {QStringLiteral("E7\t"), 440, 400}};
  for (const auto& invoice : invoices) {
    AddInvoice(kHeader, kDetail, invoice.number, {},
               {{{QStringLiteral("OrderQty"), D(1)},
                 {QStringLiteral("PriceSet"), D(invoice.price)},
                 {QStringLiteral("PriceTax"), D(10)},
                 {QStringLiteral("BonusValue"), D(0)},
                 {QStringLiteral("PersenDiscountValue"), D(1)}}});
  }
  ASSERT_EQ(*Recalculate(), RecalculationOutcome::Recalculated);
  // Rows come back in the order they were added, matching the array.
  for (int row = 0; row < 4; ++row) EXPECT_EQ(Gross(kHeader, row), invoices[row].gross) << row;
}

// A marker row whose ReCalcID is 0 does not count as done: the run sets its date to 46000 and its
// ReCalcID to 1, and no second row is added.
TEST_F(GrossSalesTest, AMarkerRowHoldingZeroIsSetByTheNextRun) {
  ASSERT_TRUE(database::CreateReCalcIDTable(history, QStringLiteral("ReCalcID")).ok());
  AddRows(history, QStringLiteral("ReCalcID"), 1, {{QStringLiteral("ReCalcID"), I(0)}});
  EXPECT_EQ(*Recalculate(), RecalculationOutcome::Recalculated);
  const std::vector<dao::Value> date =
      ColumnValues(history, QStringLiteral("ReCalcID"), QStringLiteral("ReCalcDate"));
  ASSERT_EQ(date.size(), 1u);
  EXPECT_EQ(date[0].toDoubleOr(-1), 46000);
  EXPECT_EQ(ColumnValues(history, QStringLiteral("ReCalcID"), QStringLiteral("ReCalcID"))[0].toDoubleOr(-1),
            1);
}

// A header log whose file refuses the GrossSales column is no current table: the writer that met it is
// told, and the next one finds the column and its values.
TEST_F(GrossSalesTest, AHeaderLogThatRefusesTheColumnIsNotTakenForCurrent) {
  // The header is recreated without GrossSales so that the layout upgrade has to add it.
  ASSERT_TRUE(history.dropTable(kHeader).ok());
  ASSERT_TRUE(
      database::CreateTable(history, kHeader,
                            OldLayout(database::InvoiceHeaderLayout(), {}, {QStringLiteral("GrossSales")}))
          .ok());
  AddInvoice(kHeader, kDetail, QStringLiteral("D4"), {},
             {{{QStringLiteral("OrderQty"), D(1)},
               {QStringLiteral("PriceSet"), D(55)},
               {QStringLiteral("PriceTax"), D(10)}}});
  // Opens a second SQLite connection on the history file's path to run raw SQL beside the dao
  // connection.
  const auto sql = [&](const char* statement) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(history.path().toUtf8().constData(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
  };
  // The trigger aborts every insert of a GrossSales row into _dao_fields, so adding that column to
  // the catalog fails.
  sql("CREATE TRIGGER refuse BEFORE INSERT ON _dao_fields WHEN NEW.name = 'GrossSales' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // keep runs the registered layout upgrades on the header log; while the trigger exists it must
  // fail and leave the table without the column.
  database::CurrentLayouts layouts;
  SetLayoutUpgrades(layouts);
  EXPECT_FALSE(layouts.keep(history, database::AgedTable::InvoiceHeaderLog, kHeader).ok());
  EXPECT_FALSE(history.tableDef(kHeader)->field(QStringLiteral("GrossSales")));

  // With the trigger gone the same layouts object adds the column and fills it: 55 at 10 % tax
  // gives 50.
  sql("DROP TRIGGER refuse");
  EXPECT_TRUE(layouts.keep(history, database::AgedTable::InvoiceHeaderLog, kHeader).ok());
  EXPECT_EQ(Gross(kHeader, 0), 50);
}

TEST(LineDiscountTest, TheDiscountRulesOfTheLog) {
  struct Case {
    LineDiscount line;
    double expected;
  };
  // 10 % of 200 is 20, then 5 % of the remaining 180 is 9, which makes 29.
  LineDiscount cascade{1, 200, 0, false, true, 0, {10, 5}};
  // 2 × 110 at 10 % tax is 200 without tax, and 12.5 % of that is 25.
  LineDiscount beforeTax{2, 110, 10, true, false, 12.5, {}};
  // 5 % of 3 × 10.25 = 30.75 is 1.5375, expected as 1.54.
  LineDiscount single{3, 10.25, 10, false, false, 5, {}};
  // A tax of -100 is the case named noTaxDivisor; its expected amount is 0.
  LineDiscount noTaxDivisor{1, 100, -100, true, false, 10, {}};
  for (const Case& c : {Case{cascade, 29}, Case{beforeTax, 25}, Case{single, 1.54}, Case{noTaxDivisor, 0}}) {
    EXPECT_EQ(LineDiscountAmount(c.line), c.expected);
  }
}

}  // namespace
}  // namespace si::schema::test
