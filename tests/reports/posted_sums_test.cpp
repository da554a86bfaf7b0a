#include <gtest/gtest.h>

#include <cmath>

#include "dispatch/invoice_route.h"
#include "history_world.h"
#include "invoice/invoice_db_fixture.h"
#include "invoice/road_fixture.h"
#include "invoice/wire_fixture.h"
#include "schema/layout_upgrades.h"
#include "statistics/sales_data_kind.h"

// Sales and returns of amounts that are exact in cents but not in binary, posted over the transaction
// socket: what the statistics and the item cost records keep of them, and what the replies that carry
// them send.
namespace si::reports::testing {
namespace {

using invoice::testing::FixedMessage;
using invoice::testing::NumberIn;
using invoice::testing::ReadRows;
using invoice::testing::RoadInvoice;
using invoice::testing::RoadLine;
using invoice::testing::StoredRow;
using invoice::testing::TestInvoice;
using invoice::testing::TestLine;
using statistics::SalesDataKind;

const QByteArray kAsk = "@@GetSASalesData@@";
const QByteArray kPeriodRecord = "@@SendingSASalesData@@";
const QByteArray kYearRecord = "@@SendingYearlySASalesData@@";
const QByteArray kEnd = "@@EOF-SASalesData@@";

// Where a measure's field starts in the period record, and in a month line of the year record.
constexpr int kPeriodPercentDiscount = 242;
constexpr int kPeriodFixDiscount = 262;
constexpr int kMonthPercentDiscount = 200;
constexpr int kMonthFixDiscount = 205;
constexpr int kMarch = 3;

struct Discounts {
  double percent = 0;
  double fix = 0;
};

// A line of one unit of the item at 100 without tax, with these discounts.
TestLine DiscountLine(const Discounts& d, const QString& item = QStringLiteral("ITEM1")) {
  TestLine line = RoadLine(item, 1, 1, 100, 0, 50);
  line.percentDiscountValue = d.percent;
  line.fixDiscount = d.fix;
  return line;
}

// What a stored number is, exactly: -0 and a residue of 1e-17 are not 0.
::testing::AssertionResult Stored(double stored, double expected) {
  if (stored == expected && std::signbit(stored) == std::signbit(expected))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "stored " << QString::number(stored, 'g', 17).toStdString()
                                       << ", expected " << expected;
}

class PostedSumsTest : public HistoryWorld {
 protected:
  PostedSumsTest() {
    // The whole posting road, as the server wires it.
    invoiceCtx.route = dispatch::InvoicePostingRoute(f.folder.path());
    schema::SetLayoutUpgrades(openers.layouts());
    // The computer's date of the working day: the cost records of its invoices are not yet purged.
    clock.setDate(QDate(2024, 3, 6));
  }

  // Posts the invoice over a transaction socket; `type` 2 makes it a return document.
  void post(const QString& number, const std::vector<TestLine>& lines, int type = 0,
            const QString& salesman = QStringLiteral("S01")) {
    TestInvoice invoice = RoadInvoice(number, lines);
    invoice.typeOfFile = type;
    invoice.salesman = salesman;
    auto client = transactionClient();
    EXPECT_TRUE(invoice::testing::PostOver(*client, invoice).startsWith("@@SendingAllInvoice-Completed@@"))
        << number.toStdString();
  }

  // A return booked against the cost record of an invoice's line ("@@SaveCallCycle@@").
  void bookReturn(const char* invoiceNumber, const char* quantity, const char* fixDiscount) {
    FixedMessage record(1060);
    record.put(281, 20, QString::fromLatin1(invoiceNumber))
        .put(341, 20, QStringLiteral("ITEM1"))
        .put(641, 20, QString::fromLatin1(quantity))
        .put(841, 20, QString::fromLatin1(fixDiscount));
    auto client = transactionClient();
    client->send(QByteArray("x@@SaveCallCycle@@12345") + record.text().toLatin1());
    const auto reply = client->nextReply();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->startsWith("@@SendingInvoiceNumberForReturn-Accepted@@C/SI/")) << reply->constData();
  }

  std::vector<StoredRow> rows(const QString& table) {
    dao::Database db = history();
    return ReadRows(db, table);
  }
  std::vector<StoredRow> costRows() {
    dao::Database db = summary();
    return ReadRows(db, QStringLiteral("ItemHPPRecord") + siteCode.trimmed());
  }

  // The records of "@@GetSASalesData@@" for the MP table (kind 2, every level "all"): the week's, or the
  // year's.
  std::vector<QByteArray> askMP(bool yearly) {
    QString text = QStringLiteral("20240302") + Pad(QStringLiteral("2")) + Pad(QStringLiteral("all"));
    for (int level = 0; level < 10; ++level) text += Pad(QStringLiteral("all"));
    text += Pad(QString()) + Pad(yearly ? QStringLiteral("1") : QStringLiteral("0"));
    auto client = reportClient();
    client->send(kAsk + text.toLatin1());
    std::vector<QByteArray> records = collect(*client, kEnd, [](test::WireClient& c, const QByteArray& r) {
      const int at = r.startsWith(kYearRecord) ? kYearRecord.size() : kPeriodRecord.size();
      c.ack("@@SAReportSendingAccepted@@", r.mid(at, 20).trimmed());
    });
    EXPECT_EQ(records.back(), kEnd);
    records.pop_back();
    return records;
  }
  static QByteArray MonthField(const QByteArray& yearRecord, int month, int at, int width) {
    return yearRecord.mid(kYearRecord.size() + 20 + 240 * (month - 1) + at, width);
  }

  // The records of "@@GetInvoiceListOutlet@@" for OUT1.
  std::vector<QByteArray> invoiceList() {
    auto client = transactionClient();
    client->send("@@GetInvoiceListOutlet@@" + PadBytes("OUT1") + PadBytes(""));
    std::vector<QByteArray> records = collect(*client, "@@AllSIInvoiceList-EOF@@",
                                              [](test::WireClient& c, const QByteArray&) {
                                                c.send("@@SIInvoiceList-Accepted@@");
                                              });
    records.pop_back();
    return records;
  }
};

// A sale with discounts of 0.30 taken back by two return documents of 0.10 and 0.20 leaves no discount
// in any of the ten rows it went to, and the sales analysis sends 0 for it, week and year.
TEST_F(PostedSumsTest, DiscountsTakenBackToTheCentLeaveZeroInEveryRowAndReply) {
  post(QStringLiteral("INV/S1"), {DiscountLine({0.30, 0.30})});
  post(QStringLiteral("INV/R1"), {DiscountLine({0.10, 0.10})}, 2);
  post(QStringLiteral("INV/R2"), {DiscountLine({0.20, 0.20})}, 2);
  for (SalesDataKind kind : statistics::kSalesDataKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    const auto period = rows(statistics::PeriodTableName(kind, QStringLiteral("20240302")));
    ASSERT_EQ(period.size(), 1u);
    EXPECT_TRUE(Stored(NumberIn(period[0], "PercentDiscount"), 0));
    EXPECT_TRUE(Stored(NumberIn(period[0], "FixDiscount"), 0));
    EXPECT_TRUE(Stored(NumberIn(period[0], "ReturnQty"), 2));
    const auto year = rows(statistics::YearTableName(kind, QStringLiteral("2024")));
    ASSERT_EQ(year.size(), 1u);
    EXPECT_TRUE(Stored(NumberIn(year[0], "PercentDiscountMo3"), 0));
    EXPECT_TRUE(Stored(NumberIn(year[0], "FixDiscountMo3"), 0));
  }
  const auto week = askMP(false);
  ASSERT_EQ(week.size(), 1u);
  EXPECT_EQ(week[0].mid(kPeriodPercentDiscount, 20), PadBytes("0"));
  EXPECT_EQ(week[0].mid(kPeriodFixDiscount, 20), PadBytes("0"));
  const auto year = askMP(true);
  ASSERT_EQ(year.size(), 1u);
  EXPECT_EQ(MonthField(year[0], kMarch, kMonthPercentDiscount, 5), PadBytes("0", 5));
  EXPECT_EQ(MonthField(year[0], kMarch, kMonthFixDiscount, 20), PadBytes("0"));
}

// Ten lines of 0.10 make 1.00 in the five period tables and the year's month, and the next ten make
// 2.00: a row made by the posting and a row added to alike.
TEST_F(PostedSumsTest, TenLinesOfTenCentsMakeOneInEveryTable) {
  const std::vector<TestLine> tenLines(10, RoadLine(QStringLiteral("ITEM1"), 1, 1, 0.10, 0, 0));
  post(QStringLiteral("INV/T1"), tenLines);
  for (double expected : {1.0, 2.0}) {
    SCOPED_TRACE(expected);
    for (SalesDataKind kind : statistics::kSalesDataKinds) {
      SCOPED_TRACE(static_cast<int>(kind));
      const auto period = rows(statistics::PeriodTableName(kind, QStringLiteral("20240302")));
      ASSERT_EQ(period.size(), 1u);
      EXPECT_TRUE(Stored(NumberIn(period[0], "SalesValue"), expected));
      const auto year = rows(statistics::YearTableName(kind, QStringLiteral("2024")));
      ASSERT_EQ(year.size(), 1u);
      EXPECT_TRUE(Stored(NumberIn(year[0], "SalesValueMo3"), expected));
    }
    post(QStringLiteral("INV/T2"), tenLines);
  }
}

// Rows of salesmen that the MP query sums per item: the sum that the reply makes goes out to the places
// its rows keep, so the residue of adding binary values never shows, in any width.
TEST_F(PostedSumsTest, ASumTheReplyMakesGoesOutToItsPlacesInEveryWidth) {
  struct Case {
    const char* item;
    std::vector<std::pair<double, int>> documents;  // the percent discount of each, its type
    const char* week;                                // the period record's 20 characters
    const char* month;                               // the year record's 5 for March
  };
  const Case cases[] = {
      {"ITEM-SRR", {{0.30, 0}, {0.10, 2}, {0.20, 2}}, "0", "0"},
      {"ITEM-SS", {{0.10, 0}, {0.20, 0}}, ".3", ".3"},
      {"ITEM-SSR", {{0.10, 0}, {0.20, 0}, {0.30, 2}}, "0", "0"},
  };
  int invoice = 0;
  for (const Case& c : cases) {
    int salesman = 0;
    for (const auto& [percent, type] : c.documents) {
      post(QStringLiteral("INV/M%1").arg(++invoice), {DiscountLine({percent, 0}, QString::fromLatin1(c.item))},
           type, QStringLiteral("S%1").arg(++salesman));
    }
  }
  const auto week = askMP(false);
  const auto year = askMP(true);
  ASSERT_EQ(week.size(), std::size(cases));
  ASSERT_EQ(year.size(), std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.item);
    EXPECT_EQ(week[k].mid(kPeriodRecord.size(), 20), PadBytes(c.item));
    EXPECT_EQ(week[k].mid(kPeriodPercentDiscount, 20), PadBytes(c.week));
    EXPECT_EQ(year[k].mid(kYearRecord.size(), 20), PadBytes(c.item));
    EXPECT_EQ(MonthField(year[k], kMarch, kMonthPercentDiscount, 5), PadBytes(c.month, 5));
  }
}

// Two returns of 0.10 and 0.20 fixed discount against a cost record of 0.30 leave none, and quantities
// of 0.1 and 0.2 returned make 0.3; the invoice list sends what is stored.
TEST_F(PostedSumsTest, ReturnsBookedAgainstACostRecordLeaveItsSumsToTheirPlaces) {
  TestLine line = DiscountLine({0, 0.30});
  line.quantity = 10;
  post(QStringLiteral("INV/S1"), {line});
  bookReturn("INV/S1", "0.1", "0.10");
  bookReturn("INV/S1", "0.2", "0.20");
  const auto cost = costRows();
  ASSERT_EQ(cost.size(), 1u);
  EXPECT_TRUE(Stored(NumberIn(cost[0], "FixDiscount"), 0));
  EXPECT_TRUE(Stored(NumberIn(cost[0], "ReturnQty"), 0.3));
  const auto list = invoiceList();
  ASSERT_EQ(list.size(), 1u);
  const int record = static_cast<int>(QByteArrayView("@@SendingSIInvoiceList@@").size());
  EXPECT_EQ(list[0].mid(record + 120, 20), PadBytes("0"));
  EXPECT_EQ(list[0].mid(record + 180, 20), PadBytes(".3"));
}

}  // namespace
}  // namespace si::reports::testing
