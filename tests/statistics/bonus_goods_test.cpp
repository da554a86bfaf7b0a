/*
 * Checks where a line's bonus goods land when an invoice is posted through StatisticsFiles. Each
 * test stages a header and its lines, posts them, and reads back every sales-data kind's period
 * and year rows. ExpectMeasures compares a period row at month 0 and a year row at month 3. A
 * bonus item other than the line's own gets a row of its own, carrying the bonus group and
 * principal, and the header type decides the sign of its measures.
 */
#include <gtest/gtest.h>

#include "statistics/statistics_files.h"

namespace si::statistics::test {
namespace {

using M = Measure;
const dao::Value kNull;
dao::Value Tx(const char* text) {
  return dao::Value::text(QString::fromLatin1(text));
}

// A line of item ITM1 with bonus goods of item BON1 (group BGRP, principal BPR).
Line BonusLine(double qty, double cogs, double value) {
  Line line;
  // The blanks around the code are deliberate: FindItem later looks for "BON1", so every case also
  // expects the code to be trimmed before it names the row.
  line.bonusCode = QStringLiteral(" BON1 ");
  line.bonusGroup = QStringLiteral("BGRP");
  line.bonusPrincipal = QStringLiteral("BPR");
  line.bonusQty = qty;
  line.bonusCogs = cogs;
  line.bonusValue = value;
  return line;
}

struct BonusCase {
  const char* name;
  dao::Value type;
  Line line;
  Measures bonus;  // the bonus row's measures, in the period row and in month 3 of the year row
};

// Sets the line's sales unit. The last case uses 12 to show that the bonus quantity is posted as
// given, while the line's own quantity is multiplied by the unit (5 units of 24 post 120 in the
// line posting tests).
Line WithSatuan(Line line, qint64 satuan) {
  line.satuan = I(satuan);
  return line;
}

struct BonusGoodsTest : ::testing::TestWithParam<BonusCase> {};

// Returns the first row whose ItemCode equals the item exactly, or null. The pointer is into rows
// and lives only as long as that vector.
const Row* FindItem(const std::vector<Row>& rows, const char* item) {
  for (const Row& row : rows) {
    if (row.value(QStringLiteral("ItemCode")) == Tx(item)) return &row;
  }
  return nullptr;
}

TEST_P(BonusGoodsTest, TheBonusItemsRowInEveryKind) {
  const BonusCase& c = GetParam();
  StatisticsFiles files;
  Header header;
  header.type = c.type;
  files.stage(header, {c.line});
  ASSERT_TRUE(files.post().ok());
  for (SalesDataKind kind : kSalesDataKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::vector<Row> period = files.periodRows(kind);
    const std::vector<Row> year = files.yearRows(kind);
    // There are two rows per kind: one for the line's own item and one for the bonus item.
    ASSERT_EQ(period.size(), 2u);
    ASSERT_EQ(year.size(), 2u);
    const Row* periodRow = FindItem(period, "BON1");
    const Row* yearRow = FindItem(year, "BON1");
    ASSERT_TRUE(periodRow && yearRow);
    ExpectMeasures(*periodRow, 0, c.bonus);
    ExpectMeasures(*yearRow, 3, c.bonus);
    for (const Row* row : {periodRow, yearRow}) {
      EXPECT_EQ(row->value(QStringLiteral("GroupCode")), Tx("BGRP"));
      EXPECT_EQ(row->value(QStringLiteral("PrincipalCode")), Tx("BPR"));
    }
  }
}

// With no bonus cost, types 0 and 2 count only the non-priced quantity. With a cost of 25.5, types
// 1 and 7 count priced quantity, cost and value. Types 2 and 7 take each of these back, so 10
// becomes -10 and 25.5 becomes -25.5. Type -1 still makes both rows but counts nothing in them.
INSTANTIATE_TEST_SUITE_P(
    Cases, BonusGoodsTest,
    ::testing::Values(BonusCase{"NotPriced", I(0), BonusLine(10, 0, 0), {{M::BonusNonPricedQty, 10}}},
                      BonusCase{"Priced",
                                I(1),
                                BonusLine(10, 25.5, 3),
                                {{M::BonusPricedQty, 10}, {M::BonusPricedCOGS, 25.5}, {M::BonusValue, 3}}},
                      BonusCase{
                          "ReturnedNotPriced", I(2), BonusLine(10, 0, 0), {{M::BonusNonPricedQty, -10}}},
                      BonusCase{"ReturnedPriced",
                                I(7),
                                BonusLine(10, 25.5, 3),
                                {{M::BonusPricedQty, -10}, {M::BonusPricedCOGS, -25.5}, {M::BonusValue, -3}}},
                      BonusCase{"NegativeTypeStillMakesTheRow", I(-1), BonusLine(10, 25.5, 3), {}},
                      BonusCase{"QuantityIsNotMultipliedByTheUnit",
                                I(0),
                                WithSatuan(BonusLine(10, 0, 0), 12),
                                {{M::BonusNonPricedQty, 10}}}),
    [](const ::testing::TestParamInfo<BonusCase>& info) { return std::string(info.param.name); });

TEST(BonusGoodsRowTest, BonusOfTheLinesOwnItemLandsOnTheLinesRow) {
  StatisticsFiles files;
  Line line = BonusLine(4, 0, 2);
  // When the bonus code is the line's own item, the bonus measures join the sales measures on one
  // row. The line brings quantity 1 and value 100, and the bonus brings non-priced quantity 4. The
  // bonus value 2 shows both as BonusValue and as OtherFixDiscount.
  line.bonusCode = line.item;
  line.bonusGroup = line.group;
  line.bonusPrincipal = line.principal;
  files.stage(Header{}, {line});
  ASSERT_TRUE(files.post().ok());
  for (SalesDataKind kind : kSalesDataKinds) {
    const std::vector<Row> period = files.periodRows(kind);
    ASSERT_EQ(period.size(), 1u);
    ExpectMeasures(period[0], 0,
                   {{M::SalesQty, 1},
                    {M::SalesValue, 100},
                    {M::OtherFixDiscount, 2},
                    {M::BonusNonPricedQty, 4},
                    {M::BonusValue, 2}});
  }
}

TEST(BonusGoodsRowTest, BlankBonusCodeHandsNothingOn) {
  StatisticsFiles files;
  Line line = BonusLine(4, 0, 2);
  line.bonusCode = QStringLiteral("   ");
  files.stage(Header{}, {line});
  ASSERT_TRUE(files.post().ok());
  for (SalesDataKind kind : kSalesDataKinds) EXPECT_EQ(files.periodRows(kind).size(), 1u);
}

TEST(BonusGoodsRowTest, AnEmptyBonusGroupIsStoredAsOneBlankAndFoundAgain) {
  StatisticsFiles files;
  Line line = BonusLine(3, 0, 0);
  line.bonusGroup.clear();
  line.bonusPrincipal.clear();
  files.stage(Header{}, {line});
  ASSERT_TRUE(files.post().ok());
  // Posting twice must find the bonus row again rather than add a second one, so its quantity then
  // reads 3 + 3 = 6.
  ASSERT_TRUE(files.post().ok());
  for (SalesDataKind kind : kSalesDataKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    for (const std::vector<Row>& rows : {files.periodRows(kind), files.yearRows(kind)}) {
      ASSERT_EQ(rows.size(), 2u);
      const Row* bonus = FindItem(rows, "BON1");
      ASSERT_TRUE(bonus);
      // An empty group or principal is written as a single blank, which is what the second posting
      // matches on.
      EXPECT_EQ(bonus->value(QStringLiteral("GroupCode")), Tx(" "));
      EXPECT_EQ(bonus->value(QStringLiteral("PrincipalCode")), Tx(" "));
      const bool year = bonus->contains(QStringLiteral("BonusNonPricedQtyMo3"));
      EXPECT_EQ(
          bonus->value(year ? QStringLiteral("BonusNonPricedQtyMo3") : QStringLiteral("BonusNonPricedQty")),
          D(6));
    }
  }
}

}  // namespace
}  // namespace si::statistics::test
