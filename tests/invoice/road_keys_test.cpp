// Keys of the AR summary and the statistics as clients send them: with apostrophes, in other letter
// case, empty. Each value matches only itself (letter case aside) and finds its row again, so a second
// invoice adds to the rows of the first.

#include <gtest/gtest.h>

#include "road_fixture.h"

namespace si::invoice::testing {
namespace {

using statistics::SalesDataKind;

QByteArray Completed(const char* digits) {
  return QByteArray("@@SendingAllInvoice-Completed@@C/SI/") + digits;
}

class RoadKeysTest : public InvoiceRoadTest {
 protected:
  // The period and year rows of every kind whose ItemCode is `item`, in any letter case.
  std::vector<StoredRow> rowsOf(const QString& item) {
    std::vector<StoredRow> rows;
    for (const auto& [table, tableRows] : allStatistics()) {
      for (const StoredRow& row : tableRows) {
        if (TextIn(row, "ItemCode").compare(item, Qt::CaseInsensitive) == 0) rows.push_back(row);
      }
    }
    return rows;
  }
  // A measure of a period row, or month 3 of a year row.
  static double Measure(const StoredRow& row, const char* period) {
    if (row.contains(QString::fromLatin1(period).toLower())) return NumberIn(row, period);
    return NumberIn(row, (QByteArray(period) + "Mo3").constData());
  }
};

TEST_F(RoadKeysTest, KeysWithApostrophesMatchOnlyThemselves) {
  auto client = connect();
  const QString injection = QStringLiteral("1' Or '1'='1");  // 12 characters: fits the key columns
  TestInvoice first = RoadInvoice(QStringLiteral("Q-1"), {RoadLine(QStringLiteral("ITEM1"), 1, 1, 10, 0, 5),
                                                          RoadLine(injection, 1, 1, 10, 0, 5)});
  first.outlet = QStringLiteral("O'UT");
  first.subRoute = QStringLiteral("S'R");
  first.salesman = QStringLiteral("S'01");
  first.totalNetValue = 20;
  ASSERT_EQ(postOver(*client, first), Completed("0000001"));
  TestInvoice second = first;
  second.number = QStringLiteral("Q-2");
  second.lines = {RoadLine(injection, 2, 1, 10, 0, 5)};
  ASSERT_EQ(postOver(*client, second), Completed("0000002"));
  EXPECT_EQ(errorRecord(), QString());

  const auto item = rowsOf(QStringLiteral("ITEM1"));
  const auto quoted = rowsOf(injection);
  ASSERT_EQ(item.size(), 10u);  // one row per kind, period and year
  ASSERT_EQ(quoted.size(), 10u);
  for (const StoredRow& row : item) EXPECT_EQ(Measure(row, "SalesQty"), 1);
  for (const StoredRow& row : quoted) {
    EXPECT_EQ(Measure(row, "SalesQty"), 3);
    EXPECT_EQ(TextIn(row, "ItemCode"), injection);
  }
  for (const StoredRow& row : periodRows(SalesDataKind::ALL)) {
    EXPECT_EQ(TextIn(row, "SubRouteCode"), "S'R");
    EXPECT_EQ(TextIn(row, "Salesman"), "S'01");
  }
  const auto summary = summaryRows();
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(TextIn(summary[0], "OutletCode"), "O'UT");
  EXPECT_EQ(NumberIn(summary[0], "NumberOfInvoice"), 2);
}

TEST_F(RoadKeysTest, KeysInAnotherLetterCaseAddressTheSameRows) {
  auto client = connect();
  TestInvoice lower = RoadInvoice(QStringLiteral("C-1"), {RoadLine(QStringLiteral("item5"), 1, 1, 10, 0, 5)});
  lower.outlet = QStringLiteral("out1");
  lower.group = QStringLiteral("g1");
  lower.salesman = QStringLiteral("s01");
  lower.warehouse = QStringLiteral("wh1");
  lower.lines[0].principal = QStringLiteral("p1");
  lower.totalNetValue = 10;
  ASSERT_EQ(postOver(*client, lower), Completed("0000001"));
  TestInvoice upper = RoadInvoice(QStringLiteral("C-2"), {RoadLine(QStringLiteral("ITEM5"), 2, 1, 10, 0, 5)});
  upper.totalNetValue = 20;
  ASSERT_EQ(postOver(*client, upper), Completed("0000002"));

  const auto rows = rowsOf(QStringLiteral("ITEM5"));
  ASSERT_EQ(rows.size(), 10u);
  for (const StoredRow& row : rows) {
    EXPECT_EQ(Measure(row, "SalesQty"), 3);
    // A row keeps the spelling of the invoice that made it.
    EXPECT_EQ(TextIn(row, "ItemCode"), "item5");
  }
  const auto summary = summaryRows();
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(NumberIn(summary[0], "NumberOfInvoice"), 2);
  EXPECT_EQ(NumberIn(summary[0], "SalesAmount"), 30);
}

TEST_F(RoadKeysTest, AnEmptyKeyIsOneBlankAndFindsItsRowAgain) {
  auto client = connect();
  for (const QByteArray& number : {QByteArray("E-1"), QByteArray("E-2")}) {
    TestLine line = RoadLine(QStringLiteral("ITEM1"), 1, 1, 10, 0, 5);
    line.bonusCode = QStringLiteral("BON1");
    line.bonusQuantity = 4;  // not priced; no bonus group or principal
    TestInvoice invoice = RoadInvoice(QString::fromLatin1(number), {line});
    invoice.subRoute.clear();
    invoice.totalNetValue = 10;
    ASSERT_EQ(postOver(*client, invoice), Completed(number == "E-1" ? "0000001" : "0000002"));
  }

  const auto bonus = rowsOf(QStringLiteral("BON1"));
  ASSERT_EQ(bonus.size(), 10u);
  for (const StoredRow& row : bonus) {
    EXPECT_EQ(Measure(row, "BonusNonPricedQty"), 8);
    EXPECT_EQ(TextIn(row, "GroupCode"), " ");
    EXPECT_EQ(TextIn(row, "PrincipalCode"), " ");
  }
  const auto item = rowsOf(QStringLiteral("ITEM1"));
  ASSERT_EQ(item.size(), 10u);
  for (const StoredRow& row : item) EXPECT_EQ(Measure(row, "SalesQty"), 2);
  for (SalesDataKind kind : {SalesDataKind::Geo, SalesDataKind::ALL}) {
    for (const auto& rows : {periodRows(kind), yearRows(kind)}) {
      ASSERT_EQ(rows.size(), 2u);  // ITEM1 and BON1
      for (const StoredRow& row : rows) EXPECT_EQ(TextIn(row, "SubRouteCode"), " ");
    }
  }
  const auto summary = summaryRows();
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(TextIn(summary[0], "SubRouteCode"), " ");
}

}  // namespace
}  // namespace si::invoice::testing
