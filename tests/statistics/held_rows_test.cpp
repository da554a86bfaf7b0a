// An invoice's rows are held open while its lines are posted and stored in parts once many are held:
// a row addressed again, before or after its part was stored, gets every line's measures, once.

#include <gtest/gtest.h>

#include "statistics/invoice_rows.h"
#include "statistics/statistics_files.h"

namespace si::statistics::test {
namespace {

using M = Measure;

QString ItemOf(const Row& row) {
  return row.value(QStringLiteral("ItemCode")).toTextOr();
}

// A sale of `qty` units of `item` at 110 including 10% tax (net 100 a unit), whose bonus goods are
// `bonusQty` units of the item itself (not priced).
Line OwnBonusLine(const QString& item, double qty, double bonusQty) {
  Line line;
  line.item = item;
  line.orderQty = D(qty);
  line.bonusCode = item;
  line.bonusGroup = line.group;
  line.bonusPrincipal = line.principal;
  line.bonusQty = bonusQty;
  return line;
}

TEST(HeldRowsTest, RowsAddressedAgainGetEveryLinesMeasuresOnce) {
  // Each line holds ten rows (its bonus goods fall on its own rows), so the rows of the first lines are
  // stored in the middle of the invoice. Then the first line's item comes again (its row stored by
  // then) and the last line's item (its row still held), both in other letter case.
  constexpr int kItems = static_cast<int>(InvoiceRows::kHeldRows / 10) + 8;
  const int last = kItems - 1;
  std::vector<Line> lines;
  for (int k = 0; k < kItems; ++k) lines.push_back(OwnBonusLine(QStringLiteral("ITM%1").arg(k), 1, 2));
  lines.push_back(OwnBonusLine(QStringLiteral("itm0"), 3, 4));
  lines.push_back(OwnBonusLine(QStringLiteral("itm%1").arg(last), 5, 6));
  StatisticsFiles files;
  files.stage(Header{}, lines);
  ASSERT_TRUE(files.post().ok());

  for (SalesDataKind kind : kSalesDataKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::vector<Row> period = files.periodRows(kind);
    const std::vector<Row> year = files.yearRows(kind);
    for (const auto& [rows, month] : {std::pair{&period, 0}, std::pair{&year, 3}}) {
      ASSERT_EQ(rows->size(), static_cast<std::size_t>(kItems));
      for (int k = 0; k < kItems; ++k) {
        // Added in the order first addressed, each keeping the spelling that made it.
        const Row& row = (*rows)[k];
        ASSERT_EQ(ItemOf(row), QStringLiteral("ITM%1").arg(k));
        const double qty = k == 0 ? 4 : k == last ? 6 : 1;
        const double bonus = k == 0 ? 6 : k == last ? 8 : 2;
        ExpectMeasures(row, month,
                       {{M::SalesQty, qty}, {M::SalesValue, 100 * qty}, {M::BonusNonPricedQty, bonus}});
      }
    }
  }
}

}  // namespace
}  // namespace si::statistics::test
