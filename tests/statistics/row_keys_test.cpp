/*
 * Checks which column values make up each statistics kind's row key and what is written into a new
 * row's key columns. Each test posts one or two staged invoices through StatisticsFiles and then
 * reads the period and year rows of each kind. RowSharingTest posts a default invoice and then a
 * second one with a single change, and expects a per-kind count that shows which kinds the change
 * splits into a new row. The RowKeysTest cases check the stored key values, which line's group and
 * principal a shared Geo row keeps, how a short geography string splits, and which spelling of a
 * code stays.
 */
#include <gtest/gtest.h>

#include "statistics/statistics_files.h"

namespace si::statistics::test {
namespace {

// A default value, expected in key columns that a kind does not use.
const dao::Value kNull;
dao::Value Tx(const char* text) {
  return dao::Value::text(QString::fromLatin1(text));
}

std::size_t Count(StatisticsFiles& files, SalesDataKind kind) {
  return files.periodRows(kind).size();
}

struct SharingCase {
  const char* name;
  Header second;        // the second invoice's header (the first uses the defaults)
  Line secondLine;      // and its line (the first uses the default line)
  // Indexed like kSalesDataKinds, so rows[k] is compared with kSalesDataKinds[k] in the test.
  std::size_t rows[5];  // rows per kind Geo, MP, Group, OutletType, ALL after both
};

// Takes a captureless lambda as a function pointer, so each parameter case can be built inline in
// the Values list.
Header HeaderWith(void (*change)(Header&)) {
  Header header;
  change(header);
  return header;
}
Line LineWith(void (*change)(Line&)) {
  Line line;
  change(line);
  return line;
}

struct RowSharingTest : ::testing::TestWithParam<SharingCase> {};

// Each count must hold in both the period table and the year table of the kind.
TEST_P(RowSharingTest, WhichKindsShareARowBetweenTwoInvoices) {
  const SharingCase& c = GetParam();
  StatisticsFiles files;
  files.stage(Header{}, {Line{}});
  ASSERT_TRUE(files.post().ok());
  files.stage(c.second, {c.secondLine});
  dao::Status posted = files.post();
  ASSERT_TRUE(posted.ok()) << posted.error().description.toStdString();
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(Count(files, kSalesDataKinds[k]), c.rows[k]) << "kind " << k + 1;
    EXPECT_EQ(files.yearRows(kSalesDataKinds[k]).size(), c.rows[k]) << "year kind " << k + 1;
  }
}

// Route splits only Geo and ALL, salesman only MP and ALL, warehouse and line group only Group and
// ALL, and outlet type only OutletType and ALL. An apostrophe in area and item makes different
// codes in every kind, and an empty sub-route gives a second Geo and ALL row beside the SR1 ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowSharingTest,
    ::testing::Values(SharingCase{"SameEverything", Header{}, Line{}, {1, 1, 1, 1, 1}},
                      SharingCase{"OtherRoute",
                                  HeaderWith([](Header& h) { h.route = QStringLiteral("R2"); }),
                                  Line{},
                                  {2, 1, 1, 1, 2}},
                      SharingCase{"OtherSalesman",
                                  HeaderWith([](Header& h) { h.salesman = QStringLiteral("S8"); }),
                                  Line{},
                                  {1, 2, 1, 1, 2}},
                      SharingCase{"OtherWarehouse",
                                  HeaderWith([](Header& h) { h.warehouse = QStringLiteral("WH2"); }),
                                  Line{},
                                  {1, 1, 2, 1, 2}},
                      SharingCase{"OtherOutletType",
                                  HeaderWith([](Header& h) { h.outletType = QStringLiteral("OT2"); }),
                                  Line{},
                                  {1, 1, 1, 2, 2}},
                      SharingCase{"OtherGroupOnlyInGroupAndAll",
                                  Header{},
                                  LineWith([](Line& l) { l.group = QStringLiteral("GRP2"); }),
                                  {1, 1, 2, 1, 2}},
                      SharingCase{"CharactersOutsideTheKeysDoNotCount",
                                  HeaderWith([](Header& h) {
                                    // geoTail fills characters 81 to 100 of GeoHierarchie and
                                    // XXXXXX fills the 6-character prefix of Hierarchie; neither
                                    // is in any key, so all five kinds keep one row.
                                    h.geoTail = QStringLiteral("TAIL");
                                    h.levelPrefix = QStringLiteral("XXXXXX");
                                  }),
                                  Line{},
                                  {1, 1, 1, 1, 1}},
                      SharingCase{"BlanksAroundCodesDoNotCount",
                                  HeaderWith([](Header& h) { h.salesman = QStringLiteral("  S9 "); }),
                                  LineWith([](Line& l) { l.item = QStringLiteral(" ITM1  "); }),
                                  {1, 1, 1, 1, 1}},
                      SharingCase{"LetterCaseDoesNotCount",
                                  HeaderWith([](Header& h) {
                                    // Lower-case area, outlet type and item still match the first
                                    // invoice's rows, so keys compare without regard to letter
                                    // case.
                                    h.area = QStringLiteral("a1");
                                    h.outletType = QStringLiteral("ot1");
                                  }),
                                  LineWith([](Line& l) { l.item = QStringLiteral("itm1"); }),
                                  {1, 1, 1, 1, 1}},
                      SharingCase{"ApostropheIsJustACharacter",
                                  HeaderWith([](Header& h) { h.area = QStringLiteral("A'1"); }),
                                  LineWith([](Line& l) { l.item = QStringLiteral("IT'M"); }),
                                  {2, 2, 2, 2, 2}},
                      SharingCase{"EmptySubRouteFindsItsRowAgain",
                                  HeaderWith([](Header& h) { h.subRoute.clear(); }),
                                  Line{},
                                  {2, 1, 1, 1, 2}}),
    [](const ::testing::TestParamInfo<SharingCase>& info) { return std::string(info.param.name); });

// The item is stored trimmed as ITM1. Level codes come from the Hierarchie segments, and each kind
// leaves the key columns it does not use null.
TEST(RowKeysTest, KeyColumnsOfNewRowsPerKind) {
  StatisticsFiles files;
  Line line;
  line.item = QStringLiteral(" ITM1 ");
  files.stage(Header{}, {line});
  ASSERT_TRUE(files.post().ok());
  struct Expected {
    SalesDataKind kind;
    std::vector<std::pair<const char*, dao::Value>> keys;
  };
  const Expected expected[] = {
      {SalesDataKind::Geo,
       {{"ItemCode", Tx("ITM1")},
        {"GroupCode", Tx("GRP1")},
        {"PrincipalCode", Tx("PR1")},
        {"AreaCode", Tx("A1")},
        {"DepoCode", Tx("D1")},
        {"StockPointCode", Tx("SP1")},
        {"RouteCode", Tx("R1")},
        {"SubRouteCode", Tx("SR1")},
        {"MPLevel0", kNull},
        {"Salesman", kNull},
        {"OutletType", kNull},
        {"WHCode", kNull},
        {"AttentionCode", kNull}}},
      {SalesDataKind::MP,
       {{"ItemCode", Tx("ITM1")},
        {"GroupCode", Tx("GRP1")},
        {"PrincipalCode", Tx("PR1")},
        {"MPLevel0", Tx("L0")},
        {"MPLevel1", Tx("L1")},
        {"MPLevel2", Tx("L2")},
        {"Salesman", Tx("S9")},
        {"AreaCode", kNull},
        {"WHCode", kNull}}},
      {SalesDataKind::Group,
       {{"ItemCode", Tx("ITM1")},
        {"GroupCode", Tx("GRP1")},
        {"PrincipalCode", Tx("PR1")},
        {"WHCode", Tx("WH1")},
        {"AreaCode", kNull},
        {"SubRouteCode", kNull},
        {"MPLevel0", kNull},
        {"Salesman", kNull},
        {"OutletType", kNull}}},
      {SalesDataKind::OutletType,
       {{"ItemCode", Tx("ITM1")},
        {"GroupCode", Tx("GRP1")},
        {"PrincipalCode", Tx("PR1")},
        {"OutletType", Tx("OT1")},
        {"WHCode", kNull}}},
      {SalesDataKind::ALL,
       {{"ItemCode", Tx("ITM1")},
        {"AreaCode", Tx("A1")},
        {"DepoCode", Tx("D1")},
        {"StockPointCode", Tx("SP1")},
        {"RouteCode", Tx("R1")},
        {"SubRouteCode", Tx("SR1")},
        {"MPLevel0", Tx("L0")},
        {"MPLevel1", Tx("L1")},
        {"MPLevel2", Tx("L2")},
        {"Salesman", Tx("S9")},
        {"GroupCode", Tx("GRP1")},
        {"PrincipalCode", Tx("PR1")},
        {"WHCode", Tx("WH1")},
        {"OutletType", Tx("OT1")},
        {"AttentionCode", kNull}}},
  };
  // A single post gives the period table and the year table one row each, with the same keys.
  for (const Expected& e : expected) {
    for (const std::vector<Row>& rows : {files.periodRows(e.kind), files.yearRows(e.kind)}) {
      ASSERT_EQ(rows.size(), 1u);
      for (const auto& [column, value] : e.keys) {
        EXPECT_EQ(rows[0].value(QString::fromLatin1(column)), value)
            << static_cast<int>(e.kind) << " " << column;
      }
    }
  }
}

// Both lines have item ITM1, and Geo has no group in its key, so they share one Geo row with
// SalesQty 2 (1 + 1). The row keeps GRP1 and PR1 from the first line, while Group splits them into
// 2 rows.
TEST(RowKeysTest, AGeoRowKeepsTheGroupAndPrincipalOfTheLineThatMadeIt) {
  StatisticsFiles files;
  Line first;
  Line second;
  second.group = QStringLiteral("GRP2");
  second.principal = QStringLiteral("PR2");
  files.stage(Header{}, {first, second});
  ASSERT_TRUE(files.post().ok());
  const std::vector<Row> geo = files.periodRows(SalesDataKind::Geo);
  ASSERT_EQ(geo.size(), 1u);
  EXPECT_EQ(geo[0].value(QStringLiteral("GroupCode")), Tx("GRP1"));
  EXPECT_EQ(geo[0].value(QStringLiteral("PrincipalCode")), Tx("PR1"));
  EXPECT_EQ(geo[0].value(QStringLiteral("SalesQty")), D(2));
  EXPECT_EQ(files.periodRows(SalesDataKind::Group).size(), 2u);
}

// The 45 characters are area 20, depo 20 and then STOCK, so the stock point segment is the 5
// characters present, and the route segment past the end is stored as a single blank.
TEST(RowKeysTest, AShortGeographyGivesShortAndBlankSegments) {
  StatisticsFiles files;
  Header header;
  header.geoHierarchie = si::text::PadRight(QStringLiteral("AREA"), 20) +
                         si::text::PadRight(QStringLiteral("DEPO"), 20) +
                         QStringLiteral("STOCK");  // 45 characters
  files.stage(header, {Line{}});
  ASSERT_TRUE(files.post().ok());
  const std::vector<Row> geo = files.periodRows(SalesDataKind::Geo);
  ASSERT_EQ(geo.size(), 1u);
  EXPECT_EQ(geo[0].value(QStringLiteral("AreaCode")), Tx("AREA"));
  EXPECT_EQ(geo[0].value(QStringLiteral("DepoCode")), Tx("DEPO"));
  EXPECT_EQ(geo[0].value(QStringLiteral("StockPointCode")), Tx("STOCK"));
  EXPECT_EQ(geo[0].value(QStringLiteral("RouteCode")), Tx(" "));
}

// itm1 and ITM1 share the row, and the row keeps the spelling of the line that created it, with
// SalesQty 2.
TEST(RowKeysTest, TheFirstSpellingOfACodeStays) {
  StatisticsFiles files;
  Line lower;
  lower.item = QStringLiteral("itm1");
  files.stage(Header{}, {lower, Line{}});
  ASSERT_TRUE(files.post().ok());
  const std::vector<Row> all = files.periodRows(SalesDataKind::ALL);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].value(QStringLiteral("ItemCode")), Tx("itm1"));
  EXPECT_EQ(all[0].value(QStringLiteral("SalesQty")), D(2));
}

}  // namespace
}  // namespace si::statistics::test
