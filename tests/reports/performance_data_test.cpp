/*
 * Tests the performance-data request, which sums twelve monthly sales measures over the rows of a
 * yearly sales table picked by up to three column/value filters. The yearly rows are added to the
 * history database, and each request is sent on a new report connection. Replies are gathered up
 * to the reply token, so any progress messages come before the single reply. The tests check the
 * monthly sums, the filters that give all zeros, the progress messages every fifty rows, and that
 * concurrent requests keep separate totals.
 */
#include <gtest/gtest.h>

#include "database/layouts/statistics_layouts.h"
#include "history_world.h"
#include "net/send.h"

namespace si::reports::testing {
namespace {

const QByteArray kReply = "@@Performance-SalesData@@";
const QByteArray kProgress = "@@PMProgressIs@@";

// The token is followed by 60 blanks, the year, a blank field, and three pairs of column name and
// value. An empty column leaves its pair unused.
QByteArray Request(const QString& year, const QString& c1, const QString& v1, const QString& c2 = "",
                   const QString& v2 = "", const QString& c3 = "", const QString& v3 = "",
                   const QByteArray& token = "@@findperformancedata@@") {
  return token +
         (QString(60, ' ') + Pad(year) + Pad("") + Pad(c1) + Pad(v1) + Pad(c2) + Pad(v2) + Pad(c3) + Pad(v3))
             .toLatin1();
}

// A month line whose first measure (sales quantity) is qty and the rest zero.
QByteArray MonthLine(const QString& qty) {
  // Each month line is 20 + 9 × 20 + 5 + 20 + 15 = 240 characters, with only the first measure set
  // here.
  return (Pad(qty) + Pad("0").repeated(9) + Pad("0", 5) + Pad("0") + Pad("0", 15)).toLatin1();
}

QByteArray Reply(const std::array<QString, 12>& quantities) {
  QByteArray reply = kReply;
  for (const QString& q : quantities) reply += MonthLine(q);
  return reply;
}

// The reply to any request that matches no rows or cannot be carried out.
const std::array<QString, 12> kZeros = {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"};

class PerformanceDataTest : public HistoryWorld {
 protected:
  // Each call adds one row to the year table, setting only the sales quantity of the given month
  // (1–12).
  void addYearRow(const char* salesman, const char* area, int month, double qty,
                  const QString& table = "ALLSalesDataPeriod2024") {
    addRow(table,
           {{"Salesman", T(salesman)},
            {"AreaCode", T(area)},
            {"ItemCode", T("I")},
            {QStringLiteral("SalesQtyMo%1").arg(month), D(qty)}},
           &database::CreateSalesDataYearTable);
  }
  // Progress messages and the reply of one request.
  std::vector<QByteArray> ask(test::WireClient& client) { return collect(client, kReply); }
  // Opens a new report connection for each request, so several requests can also run side by side.
  std::vector<QByteArray> ask(const QByteArray& request) {
    auto client = reportClient();
    client->send(request);
    return ask(*client);
  }
};

TEST_F(PerformanceDataTest, MonthsSummedOverTheFilteredRows) {
  addYearRow("S1", "A1", 1, 2);
  // Two rows for S1 in month 1 give 2 + 0.5 = 2.5, sent as "2.5"; S2's month-3 row is filtered
  // out.
  addYearRow("S1", "A1", 1, 0.5);
  addYearRow("S1", "A2", 12, -1250);
  addYearRow("S2", "A1", 3, 7);
  auto expect = kZeros;
  expect[0] = "2.5";
  expect[11] = "-1250";
  const auto replies = ask(Request("2024", "Salesman", "S1"));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], Reply(expect));
  // 25 characters of token + 12 × 240 characters of months = 2905.
  EXPECT_EQ(replies[0].size(), 2905);
  // The second filter blank, the third given; the token in any letter case.
  expect[11] = "0";
  // "s1" in lower case still matches S1. The AreaCode A1 filter drops the month-12 row in area A2,
  // so month 12 goes back to "0".
  EXPECT_EQ(ask(Request("2024", "Salesman", "s1", "", "", "AreaCode", "A1", "@@FINDPerformanceData@@")),
            (std::vector<QByteArray>{Reply(expect)}));

  struct Case {
    const char* name;
    QByteArray request;
  } zeros[] = {
      {"no matching row", Request("2024", "Salesman", "S9")},
      {"a column the table lacks", Request("2024", "Bogus", "S1")},
      {"a column that is an expression", Request("2024", "Salesman = Salesman Or 1", "S1")},
      {"a blank first column", Request("2024", "", "", "Salesman", "S1")},
      {"a quote in the value", Request("2024", "Salesman", "S1' Or '1'='1")},
      {"a lettered year", Request("year", "Salesman", "S1")},
      {"a year beyond 16 bits", Request("40000", "Salesman", "S1")},
      {"a year without file", Request("2099", "Salesman", "S1")},
  };
  // Each failing filter gives exactly one all-zero reply and no progress messages.
  for (const Case& c : zeros) EXPECT_EQ(ask(c.request), (std::vector<QByteArray>{Reply(kZeros)})) << c.name;
}

// Each case uses an area of its own, so rows added for earlier cases are filtered out. Judging by
// the expected messages, 51 and 120 rows get a progress message at 0 and after every 50 rows,
// while exactly 50 rows get only (50, 50).
TEST_F(PerformanceDataTest, ProgressEveryFiftyRows) {
  struct Case {
    int rows;
    std::vector<std::pair<int, int>> progress;
  } cases[] = {
      {50, {{50, 50}}},
      {51, {{0, 51}, {50, 51}}},
      {120, {{0, 120}, {50, 120}, {100, 120}}},
  };
  for (const Case& c : cases) {
    const QString area = QStringLiteral("R%1").arg(c.rows);
    for (int k = 0; k < c.rows; ++k) addYearRow("S", area.toLatin1().constData(), 1, 1);
    const auto replies = ask(Request("2024", "AreaCode", area));
    ASSERT_EQ(replies.size(), c.progress.size() + 1) << c.rows;
    for (std::size_t k = 0; k < c.progress.size(); ++k)
      EXPECT_EQ(replies[k], net::ProgressMessage(c.progress[k].first, c.progress[k].second)) << c.rows;
    auto expect = kZeros;
    expect[0] = QString::number(c.rows);
    EXPECT_EQ(replies.back(), Reply(expect));
  }
}

// Three requests are sent before any reply is read. Totals must not mix: S1 has 120 rows of 1 and
// S2 has 60 rows of 10 in month 2.
TEST_F(PerformanceDataTest, InterleavedRequestsKeepTheirOwnTotals) {
  for (int k = 0; k < 120; ++k) addYearRow("S1", "A1", 2, 1);
  for (int k = 0; k < 60; ++k) addYearRow("S2", "A2", 2, 10);
  addRow("GroupSalesDataPeriod2024", {{"ItemCode", T("I")}, {"SalesQtyMo2", D(1000)}},
         &database::CreateSalesDataYearTable);
  auto first = reportClient();
  auto second = reportClient();
  auto sales = reportClient();
  first->send(Request("2024", "Salesman", "S1"));
  second->send(Request("2024", "Salesman", "S2"));
  sales->send("@@GetSASalesData@@" +
              (QString("20240302") + Pad("0") + Pad("all") + Pad("all").repeated(11) + Pad("1")).toLatin1());
  auto expectFirst = kZeros;
  expectFirst[1] = "120";
  auto expectSecond = kZeros;
  expectSecond[1] = "600";
  EXPECT_EQ(ask(*first).back(), Reply(expectFirst));
  EXPECT_EQ(ask(*second).back(), Reply(expectSecond));
  const auto record = sales->nextReply();
  ASSERT_TRUE(record);
  // The sales-data record from the group table must carry its month-2 quantity, 1000, in the 20
  // characters at this offset, untouched by the two performance queries running beside it.
  EXPECT_EQ(record->mid(48 + 240, 20), PadBytes("1000"));
}

}  // namespace
}  // namespace si::reports::testing
