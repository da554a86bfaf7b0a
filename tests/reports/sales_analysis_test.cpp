/*
 * Drives the server's sales-analysis answer end to end: rows go into week or year statistics
 * tables through the HistoryWorld fixture, a request is sent over a fresh report connection, and
 * each record that comes back is acknowledged with its key until the end token arrives. Request
 * lays out the period, kind, key, ten level fields, a blank field and the yearly flag, and Keys
 * reads the 20-byte key after each record token. The tests cover record layout and sums, which
 * table and level a request reaches, malformed or quoted input, resending and a client closing
 * mid-stream.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "dao/recordset.h"
#include "database/layouts/statistics_layouts.h"
#include "history_world.h"

namespace si::reports::testing {
namespace {

using namespace std::chrono_literals;

// The markers that open each message: the two requests, the period and year records, the end of an
// answer and the acknowledgement the client returns with a record's key.
const QByteArray kAsk = "@@GetSASalesData@@";
const QByteArray kAskByItem = "@@GetSASalesDataByProductItem@@";
const QByteArray kPeriodRecord = "@@SendingSASalesData@@";
const QByteArray kYearRecord = "@@SendingYearlySASalesData@@";
const QByteArray kEnd = "@@EOF-SASalesData@@";
const QByteArray kAck = "@@SAReportSendingAccepted@@";

// The level fields of a request, "all" unless given.
struct Levels {
  // Request writes these after the key in declaration order, so reordering the members changes the
  // wire layout the tests rely on.
  QString outletType = "all", area = "all", depot = "all", stockPoint = "all", route = "all",
          subRoute = "all", mp0 = "all", mp1 = "all", mp2 = "all", salesman = "all";
};

// The period goes in unpadded, followed by fourteen 20-wide fields: kind, key, the ten levels, a
// blank field and the yearly flag.
QByteArray Request(const QByteArray& token, const QString& period, const QString& kind, const QString& key,
                   const Levels& l = {}, const QString& yearly = "0") {
  const QString text = period + Pad(kind) + Pad(key) + Pad(l.outletType) + Pad(l.area) + Pad(l.depot) +
                       Pad(l.stockPoint) + Pad(l.route) + Pad(l.subRoute) + Pad(l.mp0) + Pad(l.mp1) +
                       Pad(l.mp2) + Pad(l.salesman) + Pad("") + Pad(yearly);
  return token + text.toLatin1();
}

// Acknowledges each record with its key field, as the work-station does.
Answer AckKeys() {
  return [](test::WireClient& client, const QByteArray& reply) {
    // A reply that does not start with the year token is read as a period record; either way the
    // key is the 20 bytes right after the token, trimmed.
    const int at = reply.startsWith(kYearRecord) ? kYearRecord.size() : kPeriodRecord.size();
    client.ack(kAck, reply.mid(at, 20).trimmed());
  };
}

// The keys of the records of an answer, and that it ends with the end token.
QStringList Keys(const std::vector<QByteArray>& replies) {
  QStringList keys;
  for (const QByteArray& r : replies) {
    // Replies of neither record kind, such as the end token, add no key, so an answer with no
    // records gives an empty list.
    if (r.startsWith(kYearRecord))
      keys << QString::fromLatin1(r.mid(kYearRecord.size(), 20)).trimmed();
    else if (r.startsWith(kPeriodRecord))
      keys << QString::fromLatin1(r.mid(kPeriodRecord.size(), 20)).trimmed();
  }
  return keys;
}

class SalesAnalysisTest : public HistoryWorld {
 protected:
  // A statistics table of a week (yearly false) or a year, made on first use.
  void addRow(const QString& table, const Columns& columns, bool yearly = false) {
    // The creator handed down decides the columns: year tables carry month-suffixed measures such
    // as SalesQtyMo1, week tables plain ones such as SalesQty.
    HistoryWorld::addRow(
        table, columns, yearly ? &database::CreateSalesDataYearTable : &database::CreateSalesDataPeriodTable);
  }
  // Each call opens its own connection, so no answer leaks into the next; the list keeps the end
  // token last, which is why an answer without records has size 1.
  std::vector<QByteArray> ask(const QByteArray& request) {
    auto client = reportClient();
    client->send(request);
    auto replies = collect(*client, kEnd, AckKeys());
    EXPECT_EQ(replies.back(), kEnd);
    return replies;
  }
};

// Kind "0" with key "all" reads the week's group table across principals, the P2 row included.
TEST_F(SalesAnalysisTest, PeriodRecordsSumRunsOfOneItemCodeExactly) {
  const QString t = "GroupSalesDataPeriod20240302";
  addRow(t, {{"ItemCode", T(" ")},
             {"PrincipalCode", T("P1")},
             {"GroupCode", T("G1")},
             {"SalesQty", D(100)},
             {"SalesValue", D(0.5)}});
  addRow(t, {{"ItemCode", T("X")},
             {"PrincipalCode", T("P1")},
             {"GroupCode", T("G1")},
             {"SalesQty", D(1)},
             {"SalesValue", D(1000.25)},
             {"ReturnQty", D(-1250)},
             {"COGS", D(7)},
             {"PercentDiscount", D(12.345)},
             {"BonusValue", D(3)}});
  addRow(t, {{"ItemCode", T("X")}, {"PrincipalCode", T("P1")}, {"GroupCode", T("G2")}, {"SalesQty", D(2)}});
  // Null measures read 0; a Null key reads blank and a lower-case code is an item of its own.
  addRow(t, {{"ItemCode", T("x")}, {"PrincipalCode", T("P1")}, {"GroupCode", T("G2")}});
  addRow(t, {{"PrincipalCode", T("P2")}, {"GroupCode", T("G1")}, {"SalesQty", D(4)}});
  const auto replies = ask(Request(kAsk, "20240302", "0", "all"));
  ASSERT_EQ(replies.size(), 4u);
  const QString zero = Pad("0");
  // The record is the key and thirteen numbers, filled here at the 2nd, 3rd, 4th, 8th, 12th and
  // 14th fields. SalesQty 103 is 100 from the row coded " " plus 1 and 2 from the X rows, and
  // 1000.75 is 0.5 plus 1000.25, so the blank-coded row is summed into X's run.
  EXPECT_EQ(replies[0],
            kPeriodRecord + (Pad("X") + Pad("103") + Pad("1000.75") + Pad("-1250") + zero + zero + zero +
                             Pad("7") + zero + zero + zero + Pad("12.345") + zero + Pad("3"))
                                .toLatin1());
  // The 22-byte token plus 14 fields of 20.
  EXPECT_EQ(replies[0].size(), 302);
  // Unlike the row coded " ", the Null-coded row comes out as a record of its own with a blank
  // key.
  EXPECT_EQ(Keys(replies), (QStringList{"X", "x", ""}));
  // Past the token: the blank key, then that row's SalesQty of 4.
  EXPECT_EQ(replies[2].mid(22, 40), (Pad("") + Pad("4")).toLatin1());
}

TEST_F(SalesAnalysisTest, YearRecordsCarryTwelveMonthLines) {
  const QString t = "MPSalesDataPeriod2024";
  addRow(t,
         {{"ItemCode", T("I1")},
          {"SalesQtyMo1", D(1)},
          {"PercentDiscountMo2", D(12.345)},
          {"BonusValueMo12", D(0.5)},
          {"COGSMo3", D(2)}},
         true);
  addRow(t, {{"ItemCode", T("I1")}, {"SalesQtyMo1", D(2)}, {"COGSMo3", D(-0.25)}}, true);
  addRow(t, {{"ItemCode", T("I2")}, {"SalesValueMo7", D(9)}}, true);
  // The flag "1.5" still gives year records, and the period's first four characters name the 2024
  // table.
  const auto replies = ask(Request(kAsk, "20240302", "2", "P9", {}, "1.5"));
  ASSERT_EQ(replies.size(), 3u);
  // The 28-byte year token, a 20-byte key and twelve month lines of 240.
  EXPECT_EQ(replies[0].size(), 2928);
  const QByteArray& r = replies[0];
  // A month line holds the same thirteen numbers as a period record: ten of 20 bytes, then one of
  // 5, one of 20 and one of 15.
  auto month = [&](int m) { return r.mid(28 + 20 + 240 * (m - 1), 240); };
  const QByteArray zeros = (Pad("0").repeated(10)).toLatin1();
  EXPECT_EQ(r.left(48), kYearRecord + PadBytes("I1"));
  // SalesQtyMo1 of both I1 rows: 1 + 2 = 3.
  EXPECT_EQ(month(1), PadBytes("3") + zeros.left(180) + PadBytes("0", 5) + PadBytes("0") + PadBytes("0", 15));
  // PercentDiscount sits in the 5-wide eleventh field, so 12.345 shows as 12.34.
  EXPECT_EQ(month(2), zeros + PadBytes("12.34", 5) + PadBytes("0") + PadBytes("0", 15));
  // Offset 120 is the seventh field, COGS: 2 - 0.25 = 1.75.
  EXPECT_EQ(month(3).mid(120, 20), PadBytes("1.75"));
  EXPECT_EQ(month(12).right(15), PadBytes(".5", 15));
  // The next item's totals start from nothing.
  EXPECT_EQ(replies[1].mid(48 + 240 * 6 + 20, 20), PadBytes("9"));
  EXPECT_EQ(replies[1].mid(48, 20), PadBytes("0"));
}

// The Geo rows differ by principal, area, route and sub-route so that each level picks out a known
// set; the Group and OutletType tables answer requests naming no geographic level.
TEST_F(SalesAnalysisTest, TheDeepestGivenLevelFiltersAndValuesAreBound) {
  const QString period = "20240302";
  auto geo = [&](const char* item, const char* principal, const char* area, const char* route,
                 const char* sub) {
    addRow("GeoSalesDataPeriod" + period, {{"ItemCode", T(item)},
                                           {"PrincipalCode", T(principal)},
                                           {"AreaCode", T(area)},
                                           {"RouteCode", T(route)},
                                           {"SubRouteCode", T(sub)},
                                           {"SalesQty", D(1)}});
  };
  geo("A", "P1", "A1", "R1", "S1");
  geo("B", "P2", "A1", "R5", "S2");
  geo("C", "P1", "A2", "R5", "S3");
  addRow("GroupSalesDataPeriod" + period, {{"ItemCode", T("G")}, {"PrincipalCode", T("P1")}});
  addRow("GroupSalesDataPeriod" + period, {{"ItemCode", T("H")}, {"PrincipalCode", T("P2")}});
  addRow("OutletTypeSalesDataPeriod" + period,
         {{"ItemCode", T("O")}, {"PrincipalCode", T("P1")}, {"OutletType", T("RETAIL")}});
  Levels routeAndArea;
  routeAndArea.area = "A1";
  routeAndArea.route = "R5";
  Levels blankSubRoute;
  blankSubRoute.subRoute = "";
  Levels outlet;
  outlet.outletType = "RETAIL";
  Levels injected;
  // Quotes and an Or clause in the route match no row, so the answer is empty rather than every
  // row.
  injected.route = "R5' Or '1'='1";
  Levels allWords;
  // A level reading "All areas" counts as not given, so this request falls to the group table.
  allWords.area = "All areas";
  struct Case {
    const char* name;
    QByteArray request;
    QStringList keys;
  } cases[] = {
      {"route beats area", Request(kAsk, period, "1", "ALL", routeAndArea), {"C", "B"}},
      {"route with principal", Request(kAsk, period, "1", "P1", routeAndArea), {"C"}},
      {"no level: group table, principal", Request(kAsk, period, "1", "P1", allWords), {"G"}},
      {"blank level filters on blank", Request(kAsk, period, "1", "all", blankSubRoute), {}},
      {"kind letters read 0", Request(kAsk, period, "xyz", "P2"), {"H"}},
      {"kind 3 no level ignores principal", Request(kAsk, period, "3", "P7"), {"O"}},
      {"kind 3 with type", Request(kAsk, period, "3", "P1", outlet), {"O"}},
      {"kind 4", Request(kAsk, period, "4", "all"), {}},
      {"apostrophe", Request(kAsk, period, "1", "all", injected), {}},
      {"or in the key", Request(kAsk, period, "0", "1 Or 1=1"), {}},
      {"statement end in the key", Request(kAsk, period, "0", "x;drop"), {}},
      {"yearly flag beyond 16 bits", Request(kAsk, period, "0", "all", {}, "40000"), {}},
      {"flag 0.5 is a week", Request(kAsk, period, "0", "P1", {}, "0.5"), {"G"}},
      {"a week without tables", Request(kAsk, "20240401", "0", "all"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(ask(c.request)), c.keys) << c.name;
  // The server serves on.
  EXPECT_EQ(Keys(ask(Request(kAsk, period, "0", "all"))), (QStringList{"G", "H"}));
}

TEST_F(SalesAnalysisTest, AYearWithoutFileIsTheEndAloneAndNoFileAppears) {
  (void)history();
  const QString folder = QFileInfo(f.protocol->PathOf(database::FileOpeners::SvTrnSI("2024"))).path();
  // Listed after history() so that the comparison at the end sees only files the requests
  // themselves could have made.
  const QStringList before = QDir(folder).entryList(QDir::Files);
  // A zero year, a path-like period, a year without a file and an empty period each get the end
  // token alone, for both request kinds.
  for (const QString period : {"0       ", "../x    ", "20990101", ""}) {
    EXPECT_EQ(ask(Request(kAsk, period, "0", "all")).size(), 1u) << period.toStdString();
    EXPECT_EQ(ask(Request(kAskByItem, period, "0", "all")).size(), 1u) << period.toStdString();
  }
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
  EXPECT_FALSE(QFile::exists(f.protocol->PathOf(database::FileOpeners::SvTrnSI("2099"))));
}

// A yearly request names its file and table by the key's first four characters alone; a weekly one
// needs a whole PeriodCode.
TEST_F(SalesAnalysisTest, AYearlyRequestNamesItsYearByTheFirstFourCharacters) {
  addRow("GroupSalesDataPeriod2024", {{"ItemCode", T("I1")}, {"SalesQtyMo1", D(1)}}, true);
  addRow("GeoSalesDataPeriod2024", {{"ItemCode", T("I1")}, {"AreaCode", T("A1")}, {"SalesQtyMo2", D(2)}}, true);
  // A week table named 20240000 exists, yet a weekly request for that period still gets the end
  // token alone.
  addRow("GroupSalesDataPeriod20240000", {{"ItemCode", T("I9")}, {"SalesQty", D(9)}});
  const auto year = ask(Request(kAsk, "20240302", "0", "all", {}, "1"));
  ASSERT_EQ(Keys(year), QStringList{"I1"});
  // Kind 1, key I1 and no level group the year Geo table by area, giving A1.
  const auto yearByItem = ask(Request(kAskByItem, "20240302", "1", "I1", {}, "1"));
  ASSERT_EQ(Keys(yearByItem), QStringList{"A1"});
  // For a year only the first four characters count: blanks, zeros or letters after them give
  // byte-identical answers.
  for (const QString key : {"2024    ", "20240000", "2024abcd"}) {
    EXPECT_EQ(ask(Request(kAsk, key, "0", "all", {}, "1")), year) << key.toStdString();
    EXPECT_EQ(ask(Request(kAskByItem, key, "1", "I1", {}, "1")), yearByItem) << key.toStdString();
  }
  struct Case {
    const char* name;
    QByteArray request;
  } endAlone[] = {
      {"a week of a year alone", Request(kAsk, "2024    ", "0", "all")},
      {"a week that is no period", Request(kAsk, "20240000", "0", "all")},
      {"by item, a week of a year alone", Request(kAskByItem, "2024    ", "0", "all")},
      {"a year of three digits", Request(kAsk, "202 0302", "0", "all", {}, "1")},
      {"a year of letters", Request(kAskByItem, "abcd0302", "1", "I1", {}, "1")},
  };
  for (const Case& c : endAlone) EXPECT_EQ(ask(c.request).size(), 1u) << c.name;
}

TEST_F(SalesAnalysisTest, ByItemGroupsOneLevelBelowIgnoringCase) {
  const QString period = "20240302";
  auto geo = [&](const char* item, const char* area, const char* depot, double qty) {
    addRow("GeoSalesDataPeriod" + period, {{"ItemCode", T(item)},
                                           {"AreaCode", T(area)},
                                           {"DepoCode", depot ? T(depot) : dao::Value::null()},
                                           {"SalesQty", D(qty)}});
  };
  geo("I1", "A1", "D1", 1);
  geo("I1", "A1", "d1", 2);
  geo("I2", "A1", "D1", 4);
  geo("I1", "A1", nullptr, 8);
  geo("I1", "A1", " ", 16);
  geo("I1", "A2", "D9", 32);
  addRow("ALLSalesDataPeriod" + period,
         {{"ItemCode", T("I1")}, {"SubRouteCode", T("S1")}, {"OutletType", T("SHOP")}, {"SalesQty", D(64)}});
  addRow("GroupSalesDataPeriod" + period, {{"ItemCode", T("I1")}, {"WHCode", T("W1")}});
  Levels area;
  area.area = "A1";
  Levels sub;
  sub.subRoute = "S1";
  // Depots of A1: the Null and blank ones first join the run of D1 and d1, which is one key.
  const auto byDepot = ask(Request(kAskByItem, period, "1", "I1", area));
  EXPECT_EQ(Keys(byDepot), (QStringList{"d1"}));
  // Past the 22-byte token and key: 1 + 2 + 8 + 16 = 27; I2's 4 and A2's 32 stay out.
  EXPECT_EQ(byDepot[0].mid(42, 20), PadBytes("27"));
  // "all areas" groups items by area, key "i1" with sub-route S1 groups the ALL table by outlet
  // type, and kind 0 with an area groups the group table by warehouse.
  struct Case {
    const char* name;
    QByteArray request;
    QStringList keys;
  } cases[] = {
      {"all areas", Request(kAskByItem, period, "1", "all"), {"A1", "A2"}},
      {"sub-route with item reads the whole table", Request(kAskByItem, period, "1", "i1", sub), {"SHOP"}},
      {"group kind by warehouse", Request(kAskByItem, period, "0", "I1", area), {"W1"}},
      {"apostrophe in the item", Request(kAskByItem, period, "1", "I1' Or '1'='1"), {}},
      {"yearly flag beyond 16 bits", Request(kAskByItem, period, "1", "all", {}, "-40000"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(ask(c.request)), c.keys) << c.name;
}

// The two keys differ only in case, which shows the acknowledgement is compared case by case.
TEST_F(SalesAnalysisTest, TheStreamWaitsForTheKeyAndResendsUntilNamed) {
  const QString t = "GroupSalesDataPeriod20240302";
  addRow(t, {{"ItemCode", T("Ab")}});
  addRow(t, {{"ItemCode", T("AB")}});
  auto client = reportClient();
  client->send(Request(kAsk, "20240302", "0", "all"));
  const auto first = client->nextReply();
  ASSERT_TRUE(first && first->startsWith(kPeriodRecord + "Ab"));
  EXPECT_TRUE(client->expectSilence());
  // With no acknowledgement, moving the clock on brings the same record again, byte for byte.
  h.advance(3701ms);
  const auto again = client->nextReply();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  client->ack(kAck, "Ab");
  const auto next = client->nextReply();
  ASSERT_TRUE(next && next->startsWith(kPeriodRecord + "AB"));
  // The last acknowledgement named "Ab": another key, as the case counts, so the record goes again.
  h.advance(3701ms);
  EXPECT_EQ(client->nextReply().value_or("<none>"), *next);
  client->ack(kAck, "AB");
  // Only once "AB" is named does the end token follow, and then the connection stays quiet.
  EXPECT_EQ(client->nextReply().value_or("<none>"), kEnd);
  EXPECT_TRUE(client->expectSilence());
}

TEST_F(SalesAnalysisTest, AClientClosingMidStreamEndsTheAnswer) {
  const QString t = "GroupSalesDataPeriod20240302";
  for (int k = 0; k < 5; ++k)
    addRow(t, {{"ItemCode", T(QStringLiteral("I%1").arg(k).toLatin1().constData())}});
  auto client = reportClient();
  client->send(Request(kAsk, "20240302", "0", "all"));
  ASSERT_TRUE(client->nextReply());
  client->close();
  // The closed connection must leave the registry with no live connection.
  EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
  // The next connection is served.
  EXPECT_EQ(Keys(ask(Request(kAsk, "20240302", "0", "all"))), (QStringList{"I0", "I1", "I2", "I3", "I4"}));
}

}  // namespace
}  // namespace si::reports::testing
