/*
 * Tests how invoice lines become statistics measures. StatisticsFiles stages a header and its
 * lines, and post() writes them. periodRows, yearRows and rows then read the stored rows back, and
 * ExpectMeasures compares them at month 0 for a period row and month 3 for a year row. The cases
 * cover the document type, net value from price and tax, the split of the header's extra discount,
 * several lines summing into one row, and empty measures. They also cover overflow leaving the
 * rows untouched, the places each measure keeps, and an invoice with no lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "statistics/statistics_files.h"

namespace si::statistics::test {
namespace {

using M = Measure;
// A default value, staged where a type, price or tax rate is missing, and written into a measure
// to empty it.
const dao::Value kNull;

// The header of each case gets type, so the single line posts as a sale, as a return, or as
// neither.
struct LineCase {
  const char* name;
  dao::Value type;
  Line line;
  Measures period;  // what the line leaves in each of its five period rows
  Measures year;    // and in month 3 of its five year rows
};

// A line of 5 sales units of 24 pieces at 22000 including 10% tax.
Line PricedLine() {
  // Worked numbers: 5 units of 24 give SalesQty 120. 22000 including 10% tax is 20000 net a unit,
  // and 20000 × 5 = SalesValue 100000. Cost, discounts and bonus value are posted as they stand,
  // the cost rounded to 10.13 only in the period row.
  Line line;
  line.orderQty = D(5);
  line.satuan = I(24);
  line.priceSet = D(22000);
  line.priceTax = D(10);
  line.cogs = 10.126;
  line.percentDiscount = 3;
  line.fixDiscount = 2;
  line.bonusValue = 1;
  return line;
}

Line With(Line line, dao::Value priceSet, dao::Value priceTax) {
  line.priceSet = priceSet;
  line.priceTax = priceTax;
  return line;
}

// The period row keeps the cost to the cent, while kSaleYear keeps the given 10.126 and differs in
// nothing else.
const Measures kSale = {{M::SalesQty, 120},      {M::SalesValue, 100000}, {M::COGS, 10.13},
                        {M::PercentDiscount, 3}, {M::FixDiscount, 2},     {M::OtherFixDiscount, 1}};
const Measures kSaleYear = {{M::SalesQty, 120},      {M::SalesValue, 100000}, {M::COGS, 10.126},
                            {M::PercentDiscount, 3}, {M::FixDiscount, 2},     {M::OtherFixDiscount, 1}};
// A return counts its quantity and value under the return measures, still positive, while the cost
// and every discount are taken back with a minus sign.
const Measures kReturn = {{M::ReturnQty, 120},      {M::ReturnValue, 100000}, {M::COGS, -10.13},
                          {M::PercentDiscount, -3}, {M::FixDiscount, -2},     {M::OtherFixDiscount, -1}};
const Measures kReturnYear = {{M::ReturnQty, 120},      {M::ReturnValue, 100000}, {M::COGS, -10.126},
                              {M::PercentDiscount, -3}, {M::FixDiscount, -2},     {M::OtherFixDiscount, -1}};

struct LinePostingTest : ::testing::TestWithParam<LineCase> {};

TEST_P(LinePostingTest, MeasuresOfEveryKindInPeriodAndYear) {
  const LineCase& c = GetParam();
  StatisticsFiles files;
  Header header;
  header.type = c.type;
  files.stage(header, {c.line});
  dao::Status posted = files.post();
  ASSERT_TRUE(posted.ok()) << posted.error().description.toStdString();
  for (SalesDataKind kind : kSalesDataKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::vector<Row> periodRows = files.periodRows(kind);
    ASSERT_EQ(periodRows.size(), 1u);
    ExpectMeasures(periodRows[0], 0, c.period);
    const std::vector<Row> yearRows = files.yearRows(kind);
    ASSERT_EQ(yearRows.size(), 1u);
    ExpectMeasures(yearRows[0], 3, c.year);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinePostingTest,
    ::testing::Values(LineCase{"Sale", I(0), PricedLine(), kSale, kSaleYear},
                      LineCase{"TypeOneIsASale", I(1), PricedLine(), kSale, kSaleYear},
                      LineCase{"TypeThreeIsASale", I(3), PricedLine(), kSale, kSaleYear},
                      LineCase{"ReturnDocument", I(2), PricedLine(), kReturn, kReturnYear},
                      LineCase{"TypeSevenIsAReturn", I(7), PricedLine(), kReturn, kReturnYear},
                      LineCase{"NegativeTypeMakesTheRowsButCountsNothing", I(-1), PricedLine(), {}, {}},
                      LineCase{"MissingTypeMakesTheRowsButCountsNothing", kNull, PricedLine(), {}, {}},
                      LineCase{"MissingPriceCountsNoValue",
                               I(0),
                               With(PricedLine(), kNull, D(10)),
                               {{M::SalesQty, 120},
                                {M::COGS, 10.13},
                                {M::PercentDiscount, 3},
                                {M::FixDiscount, 2},
                                {M::OtherFixDiscount, 1}},
                               {{M::SalesQty, 120},
                                {M::COGS, 10.126},
                                {M::PercentDiscount, 3},
                                {M::FixDiscount, 2},
                                {M::OtherFixDiscount, 1}}},
                      LineCase{"MissingTaxRateCountsNoValue",
                               I(0),
                               With(PricedLine(), D(22000), kNull),
                               {{M::SalesQty, 120},
                                {M::COGS, 10.13},
                                {M::PercentDiscount, 3},
                                {M::FixDiscount, 2},
                                {M::OtherFixDiscount, 1}},
                               {{M::SalesQty, 120},
                                {M::COGS, 10.126},
                                {M::PercentDiscount, 3},
                                {M::FixDiscount, 2},
                                {M::OtherFixDiscount, 1}}},
                      LineCase{"TaxRateOfMinusHundredCountsNoValue",
                               I(0),
                               With(PricedLine(), D(22000), D(-100)),
                               {{M::SalesQty, 120},
                                {M::COGS, 10.13},
                                {M::PercentDiscount, 3},
                                {M::FixDiscount, 2},
                                {M::OtherFixDiscount, 1}},
                               {{M::SalesQty, 120},
                                {M::COGS, 10.126},
                                {M::PercentDiscount, 3},
                                {M::FixDiscount, 2},
                                {M::OtherFixDiscount, 1}}},
                      LineCase{"NetValueRoundsHalfToEven",
                               I(0),
                               With(PricedLine(), D(0.425), D(0)),
                               {{M::SalesQty, 120},
                                {M::SalesValue, 2.12},
                                {M::COGS, 10.13},
                                {M::PercentDiscount, 3},
                                {M::FixDiscount, 2},
                                {M::OtherFixDiscount, 1}},
                               {{M::SalesQty, 120},
                                {M::SalesValue, 2.12},
                                {M::COGS, 10.126},
                                {M::PercentDiscount, 3},
                                {M::FixDiscount, 2},
                                {M::OtherFixDiscount, 1}}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Lines of the given gross prices under one header extra discount. expected is each line's
// OtherFixDiscount, in both the period row and month 3 of the year row.
struct ShareCase {
  const char* name;
  std::vector<double> grosses;  // one line per entry, each of its own item, quantity 1
  double extraDiscount;
  double bonusValue;             // of every line
  std::vector<double> expected;  // OtherFixDiscount of each line's rows
};

struct ExtraDiscountTest : ::testing::TestWithParam<ShareCase> {};

// Rows are compared by index, which relies on them coming back in the order their lines were
// posted.
TEST_P(ExtraDiscountTest, EachLineTakesItsShareOfTheInvoicesExtraDiscount) {
  const ShareCase& c = GetParam();
  StatisticsFiles files;
  Header header;
  header.extraDiscount = c.extraDiscount;
  std::vector<Line> lines;
  for (std::size_t i = 0; i < c.grosses.size(); ++i) {
    Line line;
    line.item = QStringLiteral("ITM%1").arg(i);
    line.priceSet = D(c.grosses[i]);
    line.bonusValue = c.bonusValue;
    lines.push_back(line);
  }
  files.stage(header, lines);
  ASSERT_TRUE(files.post().ok());
  const std::vector<Row> period = files.periodRows(SalesDataKind::ALL);
  const std::vector<Row> year = files.yearRows(SalesDataKind::ALL);
  ASSERT_EQ(period.size(), c.expected.size());
  ASSERT_EQ(year.size(), c.expected.size());
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    EXPECT_EQ(period[i].value(QStringLiteral("OtherFixDiscount")), D(c.expected[i])) << i;
    EXPECT_EQ(year[i].value(QStringLiteral("OtherFixDiscountMo3")), D(c.expected[i])) << i;
  }
}

// Each line's share follows its gross. 10 over 300 and 100 gives 7.5 and 2.5. 1 over 1 and 7 gives
// 0.125 and 0.875, rounded half to even to 0.12 and 0.88. A bonus value of 0.5 is added to each
// share, giving 8 and 3. With a total gross of 0 there is no share, and only the bonus value 4
// remains.
INSTANTIATE_TEST_SUITE_P(Cases, ExtraDiscountTest,
                         ::testing::Values(ShareCase{"Proportional", {300, 100}, 10, 0, {7.5, 2.5}},
                                           ShareCase{"HalvesToEven", {1, 7}, 1, 0, {0.12, 0.88}},
                                           ShareCase{"PlusTheLinesBonusValue", {300, 100}, 10, 0.5, {8, 3}},
                                           ShareCase{"ZeroGrossGivesNoShare", {0, 0}, 10, 4, {4, 4}}),
                         [](const ::testing::TestParamInfo<ShareCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(LinePostingOrderTest, LinesOfOneItemAddUpInOneRowPerKind) {
  StatisticsFiles files;
  Line line;
  line.orderQty = D(2);
  line.satuan = I(12);
  // Three identical lines of 2 units of 12 each add 24 pieces and 200 of value to the single row
  // per kind: 72 and 600.
  files.stage(Header{}, {line, line, line});
  ASSERT_TRUE(files.post().ok());
  for (SalesDataKind kind : kSalesDataKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::vector<Row> period = files.periodRows(kind);
    ASSERT_EQ(period.size(), 1u);
    ExpectMeasures(period[0], 0, {{M::SalesQty, 72}, {M::SalesValue, 600}});
    const std::vector<Row> year = files.yearRows(kind);
    ASSERT_EQ(year.size(), 1u);
    ExpectMeasures(year[0], 3, {{M::SalesQty, 72}, {M::SalesValue, 600}});
  }
  // A second invoice adds to the same rows; no other month changes.
  ASSERT_TRUE(files.post().ok());
  ExpectMeasures(files.yearRows(SalesDataKind::Geo)[0], 3, {{M::SalesQty, 144}, {M::SalesValue, 1200}});
}

// Sets `column` of every row of `table` to `value`.
void SetEveryRow(dao::Database& db, const QString& table, const QString& column, const dao::Value& value) {
  dao::Result<dao::Recordset> rs = db.openRecordset(table);
  ASSERT_TRUE(rs.ok());
  while (!rs->eof()) {
    ASSERT_TRUE(rs->edit().ok());
    ASSERT_TRUE(rs->setValue(column, value).ok());
    ASSERT_TRUE(rs->update().ok());
    ASSERT_TRUE(rs->moveNext().ok());
  }
}

TEST(LinePostingOrderTest, AnEmptyMeasureOfARowFoundCountsZero) {
  StatisticsFiles files;
  Line line;
  line.orderQty = D(2);
  line.satuan = I(12);
  files.stage(Header{}, {line});
  ASSERT_TRUE(files.post().ok());
  const QString period = PeriodTableName(SalesDataKind::Geo, StatisticsFiles::periodCode());
  const QString year = YearTableName(SalesDataKind::Geo, QStringLiteral("2026"));
  // The first posting left 24 and 200 in both rows. Here the period quantity and the year value
  // are emptied.
  SetEveryRow(files.history, period, MeasureColumn(M::SalesQty, 0), kNull);
  SetEveryRow(files.history, year, MeasureColumn(M::SalesValue, 3), kNull);
  // An empty measure counts as 0. The period row then holds 0 + 24 = 24 and 200 + 200 = 400, and
  // the year row holds 24 + 24 = 48 and 0 + 200 = 200.
  ASSERT_TRUE(files.post().ok());
  ExpectMeasures(files.rows(period)[0], 0, {{M::SalesQty, 24}, {M::SalesValue, 400}});
  ExpectMeasures(files.rows(year)[0], 3, {{M::SalesQty, 48}, {M::SalesValue, 200}});
}

TEST(LinePostingOrderTest, ASumBeyondTheDoubleRangeFailsThePostingAndKeepsTheRows) {
  StatisticsFiles files;
  files.stage(Header{}, {Line{}});
  ASSERT_TRUE(files.post().ok());
  const QString year = YearTableName(SalesDataKind::Geo, QStringLiteral("2026"));
  // The year quantity is set to the largest double, so adding 1e308 overflows to infinity while
  // each amount on its own stays finite. Price 0 keeps the value at 0.
  SetEveryRow(files.history, year, MeasureColumn(M::SalesQty, 3), D(std::numeric_limits<double>::max()));
  const std::vector<Row> before = files.rows(year);
  const std::vector<Row> periodBefore = files.periodRows(SalesDataKind::Geo);
  // Every amount finite; only the year row's sum is not.
  Line huge;
  huge.orderQty = D(1e308);
  huge.satuan = I(1);
  huge.priceSet = D(0);
  files.stage(Header{}, {huge});
  // Both the year row and the period row stay as they were, although the period sum alone would
  // have been finite. The posting is written whole or not at all.
  EXPECT_EQ(files.post().error().code, dao::ErrorCode::NumericOverflow);
  EXPECT_EQ(files.rows(year), before);
  EXPECT_EQ(files.periodRows(SalesDataKind::Geo), periodBefore);
}

// A measure keeps its sum to the cent where every amount posted to it is in cents (the net values, the
// period row's cost) and to 6 places where the lines' amounts carry more; a return of the same line then
// leaves 0, never a residue or -0, in every measure it took back.
TEST(LinePostingOrderTest, EveryMeasureIsStoredToItsPlaces) {
  StatisticsFiles files;
  Line line;
  // Worked numbers: 110 with 10% tax is 100 net, and 100 × 0.1234567 = 12.34567, kept to the cent
  // as 12.35. Quantities, the percent discount and the year cost keep 6 places (0.123457 and
  // 10.123457), while 2.0005 and 1.23456 already fit.
  line.orderQty = D(0.1234567);
  line.priceSet = D(110);
  line.priceTax = D(10);
  line.cogs = 10.1234567;
  line.percentDiscount = 0.1234567;
  line.fixDiscount = 2.0005;
  line.bonusValue = 1.23456;
  line.bonusCode = QStringLiteral("BON1");
  line.bonusQty = 0.3333333;
  line.bonusCogs = 25.1234567;
  const Measures sale = {{M::SalesQty, 0.123457},       {M::SalesValue, 12.35},   {M::COGS, 10.12},
                         {M::PercentDiscount, 0.123457}, {M::FixDiscount, 2.0005}, {M::OtherFixDiscount, 1.23456}};
  Measures saleYear = sale;
  saleYear[M::COGS] = 10.123457;
  const Measures bonus = {{M::BonusPricedQty, 0.333333}, {M::BonusPricedCOGS, 25.123457}, {M::BonusValue, 1.23456}};
  const Measures afterReturn = {{M::SalesQty, 0.123457}, {M::SalesValue, 12.35}, {M::ReturnQty, 0.123457},
                          {M::ReturnValue, 12.35}};
  const auto rowOf = [](const std::vector<Row>& rows, const char* item) {
    for (const Row& row : rows) {
      if (row.value(QStringLiteral("ItemCode")).toTextOr() == QLatin1String(item)) return row;
    }
    ADD_FAILURE() << "no row of " << item;
    return Row();
  };
  // Only numeric values are checked. A -0 equals 0 as a double, so the sign bit is read to tell
  // them apart.
  const auto expectZerosUnsigned = [](const Row& row) {
    for (const dao::Value& value : row) {
      EXPECT_FALSE(value.isNumber() && std::signbit(value.toDoubleOr(0))) << "-0 stored";
    }
  };

  Header header;
  files.stage(header, {line});
  ASSERT_TRUE(files.post().ok());
  for (SalesDataKind kind : kSalesDataKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    ExpectMeasures(rowOf(files.periodRows(kind), "ITM1"), 0, sale);
    ExpectMeasures(rowOf(files.yearRows(kind), "ITM1"), 3, saleYear);
    ExpectMeasures(rowOf(files.periodRows(kind), "BON1"), 0, bonus);
    ExpectMeasures(rowOf(files.yearRows(kind), "BON1"), 3, bonus);
  }

  // Type 2 posts the same line as a return. Quantity and value move to the return measures, while
  // cost, discounts and every bonus measure are taken back to 0.
  header.type = I(2);
  files.stage(header, {line});
  ASSERT_TRUE(files.post().ok());
  for (SalesDataKind kind : kSalesDataKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::pair<std::vector<Row>, int> tables[] = {{files.periodRows(kind), 0}, {files.yearRows(kind), 3}};
    for (const auto& [rows, month] : tables) {
      ExpectMeasures(rowOf(rows, "ITM1"), month, afterReturn);
      ExpectMeasures(rowOf(rows, "BON1"), month, {});
      for (const Row& row : rows) expectZerosUnsigned(row);
    }
  }
}

TEST(LinePostingOrderTest, AnInvoiceWithoutLinesChangesNothing) {
  StatisticsFiles files;
  files.stage(Header{}, {});
  ASSERT_TRUE(files.post().ok());
  // With no line there is no row to write, and not even the Geo period table is created.
  EXPECT_FALSE(files.history.tableNames().value().contains(QStringLiteral("GeoSalesDataPeriod20260302")));
}

}  // namespace
}  // namespace si::statistics::test
