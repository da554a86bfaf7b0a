// End to end: a station posts an invoice and the server commits it, but the completion never reaches the
// station; the server's daily restart takes the next week (also the first week of the next year), and the
// station sends the invoice again. It is answered with the number it was logged under and stays booked
// once on the AR card, in the AR summary and in the logs; the station's next invoice takes the next
// number.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <set>
#include <string>

#include "ar/ar_tables.h"
#include "crash_harness.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "support/temp_program_folder.h"
#include "text/day_serial.h"

namespace si::invoice::testing {
namespace {

struct WeekRestart {
  const char* name;
  const char* before;  // the clock of the start that posts the invoice
  const char* after;   // the clock of the next morning's start, in the next week
  const char* beforeYear;
  const char* afterYear;
};

void PrintTo(const WeekRestart& c, std::ostream* os) {
  *os << c.name;
}

// What the program folder holds of an invoice: its rows in the header logs of the years' files and on the
// AR card.
struct Booked {
  int logged = 0;
  int cardRows = 0;
};

struct Summary {
  int invoices = 0;
  double sales = 0;
};

std::map<QString, Booked> BookedIn(const QString& folder, const std::set<std::string>& years) {
  std::map<QString, Booked> booked;
  for (const std::string& year : years) {
    FolderFiles files(folder, year.c_str());
    if (!files.ok()) return booked;
    const QRegularExpression headerLog(
        QStringLiteral("^InvoiceHeaderLogFilePeriod\\d{8}%1$").arg(files.site()),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& table : files.historyTables().filter(headerLog)) {
      auto rows = files.history().openRecordset(dao::Query(table), dao::RecordsetType::Snapshot);
      EXPECT_TRUE(rows.ok()) << table.toStdString();
      for (; rows.ok() && !rows->eof(); (void)rows->moveNext()) {
        ++booked[rows->value(QStringLiteral("NumberInvoice"))->toTextOr(QString())].logged;
      }
    }
  }
  FolderFiles files(folder, years.begin()->c_str());
  if (!files.ok()) return booked;
  auto card = files.summary().openRecordset(dao::Query(ar::ARCardTableName(files.site())),
                                            dao::RecordsetType::Snapshot);
  EXPECT_TRUE(card.ok());
  for (; card.ok() && !card->eof(); (void)card->moveNext()) {
    ++booked[card->value(QStringLiteral("NumberTRN"))->toTextOr(QString())].cardRows;
  }
  return booked;
}

Summary SummaryIn(const QString& folder, const char* year) {
  Summary summary;
  FolderFiles files(folder, year);
  if (!files.ok()) return summary;
  auto rows = files.summary().openRecordset(dao::Query(ar::ARSummaryTableName(files.site())),
                                            dao::RecordsetType::Snapshot);
  EXPECT_TRUE(rows.ok());
  for (; rows.ok() && !rows->eof(); (void)rows->moveNext()) {
    summary.invoices += static_cast<int>(rows->value(QStringLiteral("NumberOfInvoice"))->toDoubleOr(0));
    summary.sales += rows->value(QStringLiteral("SalesAmount"))->toDoubleOr(0);
  }
  return summary;
}

// A credit sale of 100 and tax 10, dated the day of the clock.
TestInvoice CreditSale(const QString& number, const char* clock) {
  TestInvoice invoice = InvoiceWithLines(number, 2);
  invoice.date = text::DayNumber(QDate::fromString(QString::fromLatin1(clock).left(10), Qt::ISODate));
  invoice.totalNetValue = 110;
  invoice.totalTax = 10;
  return invoice;
}

// Posts the invoices one after the other on one station; the completions by invoice number.
CrashClient::Replies PostAll(ServerProcess& server, std::deque<TestInvoice> invoices,
                             std::vector<QString>& faults) {
  CrashClients stations;
  stations.push_back(std::make_unique<Poster>(std::move(invoices)));
  CrashClient::Replies completions;
  const auto never = [] { return false; };
  EXPECT_FALSE(Drive(stations, completions, server, never, never));
  CollectFaults(stations, faults);
  return completions;
}

class WeekRestartTest : public ::testing::TestWithParam<WeekRestart> {};

TEST_P(WeekRestartTest, AnInvoiceSentAgainAfterTheRestartIsAnsweredWithItsNumberAndBookedOnce) {
  const WeekRestart& c = GetParam();
  test::TempProgramFolder folder;
  ASSERT_TRUE(folder.valid());
  const TestInvoice lost = CreditSale(QStringLiteral("ST1/INV/1"), c.before);
  const TestInvoice next = CreditSale(QStringLiteral("ST1/INV/2"), c.after);
  std::vector<QString> faults;
  {
    ServerProcess server(folder.path(), /*install=*/true, c.before);
    ASSERT_TRUE(server.waitServing()) << server.log().toStdString();
    // The server commits the invoice and answers: the answer is what the station loses.
    const auto completions = PostAll(server, {lost}, faults);
    ASSERT_EQ(completions.count(lost.number), 1u) << server.log().toStdString();
    ASSERT_EQ(completions.at(lost.number).toStdString(), CompletionReply(1).toStdString());
    EXPECT_EQ(server.stop(), 0) << server.log().toStdString();
  }
  {
    ServerProcess server(folder.path(), /*install=*/false, c.after);
    ASSERT_TRUE(server.waitServing()) << server.log().toStdString();
    const auto completions = PostAll(server, {lost, next}, faults);
    const auto reply = [&](const TestInvoice& invoice) {
      return completions.count(invoice.number) ? completions.at(invoice.number).toStdString() : "<none>";
    };
    EXPECT_EQ(reply(lost), CompletionReply(1).toStdString()) << server.log().toStdString();
    EXPECT_EQ(reply(next), CompletionReply(2).toStdString()) << server.log().toStdString();
    EXPECT_EQ(server.stop(), 0) << server.log().toStdString();
  }
  EXPECT_TRUE(faults.empty()) << faults.front().toStdString();

  const auto booked = BookedIn(folder.path(), {c.beforeYear, c.afterYear});
  for (const TestInvoice& invoice : {lost, next}) {
    const auto found = booked.find(invoice.number);
    ASSERT_NE(found, booked.end()) << invoice.number.toStdString();
    EXPECT_EQ(found->second.logged, 1) << invoice.number.toStdString();
    EXPECT_EQ(found->second.cardRows, 1) << invoice.number.toStdString();
  }
  const Summary summary = SummaryIn(folder.path(), c.afterYear);
  EXPECT_EQ(summary.invoices, 2);
  EXPECT_EQ(summary.sales, 200);
}

// The restart comes the next morning: a start more than a day after the last one would first have to close.
INSTANTIATE_TEST_SUITE_P(
    Restarts, WeekRestartTest,
    ::testing::Values(
        // Saturday of the week of 3 to 9 March, then Sunday.
        WeekRestart{"IntoTheNextWeek", "2024-03-09 18:00:00", "2024-03-10 07:00:00", "2024", "2024"},
        // Saturday of the last week of 2024, then Sunday: the first week of 2025, which holds 1 January.
        WeekRestart{"IntoTheFirstWeekOfTheNextYear", "2024-12-28 18:00:00", "2024-12-29 07:00:00", "2024",
                    "2025"}),
    [](const ::testing::TestParamInfo<WeekRestart>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace si::invoice::testing
