/*
 * Tests the report socket's single-reply outlet queries: outlet balance with its archive count,
 * the division check, credit position and the AR monitor. Each test fills the AR summary and card
 * tables through the ReportWorld helpers, opens a new report connection for each request and
 * compares the one reply with the expected padded fields. The tests also check that a lookup
 * creates no history file or table, that a quote in an argument matches nothing, and what arrives
 * once a client that stopped reading resumes.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "dao/recordset.h"
#include "database/layouts/ar_layouts.h"
#include "report_world.h"
#include "reports/ar_reports.h"

namespace si::reports::testing {
namespace {

using namespace std::chrono_literals;

class OutletQueriesTest : public ReportWorld {
 protected:
  QByteArray ask(const QByteArray& command) {
    auto client = reportClient();
    client->send(command);
    return client->nextReply().value_or("<none>");
  }
  // The path of the 2024 history file, used to check that a query did not create it.
  QString historyPath() const { return f.protocol->PathOf(database::FileOpeners::SvTrnSI("2024")); }
  // The AR-card archive of 2024 with one row per customer given.
  void archive(const QStringList& customers) {
    // The archive table is created in the history file opened for period 0, which the queries read
    // as the 2024 archive.
    auto history = openers.OpenFilePeriodLogReport(0);
    ASSERT_TRUE(history.ok());
    const QString table = ARCardArchiveTable(siteCode.trimmed(), "2024");
    ASSERT_TRUE(database::CreateARCardArchiveTable(history->db, table).ok());
    auto rs = history->db.openRecordset(table);
    ASSERT_TRUE(rs.ok());
    // Only CustomerCode and NumberInv are filled, because the query counts rows per customer.
    for (const QString& customer : customers) {
      ASSERT_TRUE(rs->addNew().ok());
      ASSERT_TRUE(rs->setValue("CustomerCode", dao::Value::text(customer)).ok());
      ASSERT_TRUE(rs->setValue("NumberInv", dao::Value::text("I")).ok());
      ASSERT_TRUE(rs->update().ok());
    }
    // Closing the recordset here lets the server's query see the rows.
    rs->close();
  }
};

// The first figure sums the outlet's summary rows over all its groups; the second counts the
// outlet's rows in the year's AR-card archive.
TEST_F(OutletQueriesTest, BalanceSumsEveryGroupAndCountsTheYearsArchive) {
  addSummary({"O1", "R", "S", "G1", 2, 100, 30, 2, 5, 10});
  addSummary({"O1", "R", "S", "G2", 1, 50});
  addSummary({"O2", "R", "S", "G1", 1, 7});
  // No history file yet: count 0, and the look does not make one.
  EXPECT_EQ(ask("@@GetARReportSummaryOutlet@@ O1 "),
            "@@ARRecordSummaryOutletIs@@" + PadBytes("133") + PadBytes("0"));
  // The query without a history file must not create one.
  EXPECT_FALSE(QFile::exists(historyPath()));
  // A history file without the archive table: still 0, and no table appears.
  ASSERT_TRUE(openers.OpenFilePeriodLogReport(0).ok());
  // Blanks around the code, as in the first request, give the same answer as the bare code.
  EXPECT_EQ(ask("@@GetARReportSummaryOutlet@@O1"),
            "@@ARRecordSummaryOutletIs@@" + PadBytes("133") + PadBytes("0"));
  auto history = openers.OpenFilePeriodLogReport(0);
  EXPECT_FALSE(*history->db.tableExists(ARCardArchiveTable(siteCode.trimmed(), "2024")));

  // O1 appears three times and O9 once, so their counts are 3 and 1.
  archive({"O1", "O2", "O1", "O9", "O1"});
  EXPECT_EQ(ask("@@GetARReportSummaryOutlet@@O1"),
            "@@ARRecordSummaryOutletIs@@" + PadBytes("133") + PadBytes("3"));
  // No summary rows: balance 0, the archive count still given.
  EXPECT_EQ(ask("@@GetARReportSummaryOutlet@@O9"),
            "@@ARRecordSummaryOutletIs@@" + PadBytes("0") + PadBytes("1"));
  // A code with quotes matches no row, so both figures are 0.
  EXPECT_EQ(ask("@@GetARReportSummaryOutlet@@O1' Or '1'='1"),
            "@@ARRecordSummaryOutletIs@@" + PadBytes("0") + PadBytes("0"));
}

// Division codes are compared after trimming and otherwise exactly as sent: "General" does not
// find "$General$".
TEST_F(OutletQueriesTest, DivisionCheckComparesTheGroupAsSent) {
  addSummary({"O1", "R", "S", "$General$", 1, 10});
  addSummary({"O2", "R", "S", "G1", 1, 0});
  const std::pair<QByteArray, QByteArray> cases[] = {
      {"G1", "@@DivisionCodeFound@@"},        {" G1  ", "@@DivisionCodeFound@@"},
      {"$General$", "@@DivisionCodeFound@@"}, {"General", "@@DivisionCodeIsNotFound@@"},  // not mapped here
      {"G2", "@@DivisionCodeIsNotFound@@"},   {"G1' Or '1'='1", "@@DivisionCodeIsNotFound@@"},
  };
  for (const auto& [division, answer] : cases) EXPECT_EQ(ask("@@FindDivisionCodeInAR@@" + division), answer);
}

TEST_F(OutletQueriesTest, CreditPositionSumsGroupsCountsGirosOnceAndLeavesTaxOutOfOverdue) {
  addSummary({"O1", "R", "S", "G1", 2, 100});
  addSummary({"O1", "R", "S", "G2", 1, 50});
  const double w = workingDate;
  // 30 days at term 30: not overdue; 31 days: overdue without its tax.
  addCard({"O1", "I1", "G1", 9, w - 30, 30, 40, 4, 10, 0, 0, "A", 100});
  addCard({"O1", "I2", "G1", 9, w - 31, 30, 60, 6, 10, 5, 1, "B", 30});
  addCard({"O1", "I3", "G2", 16, w - 100, 30, 20, 0, 0, 0, 0, "A", 50});
  addCard({"O1", "I4", "G2", 13, w - 100, 30, 20, 0, 0, 0, 0, "C", 70});  // a payment
  addCard({"O2", "I5", "G1", 9, w - 100, 30, 20, 0, 0, 0, 0, "D", 70});   // another outlet
  // Only the first 20 characters are read as the outlet code, so the trailing "ignored" has no
  // effect.
  EXPECT_EQ(
      ask("@@FindARInServer@@" + PadBytes("O1") + "ignored"),
      "@@ARFound@@" + PadBytes("150") + PadBytes("3") + PadBytes("2") + PadBytes("180") + PadBytes("66"));
  EXPECT_EQ(ask("@@FindARInServer@@" + PadBytes("O7")), "@@ARNotFound@@");
  EXPECT_EQ(ask("@@FindARInServer@@O1' Or '1'='1"), "@@ARNotFound@@");
}

// Opening the invoice file creates it without a summary table, and the query must not create that
// table either.
TEST_F(OutletQueriesTest, CreditPositionWithoutSummaryIsNotFoundAndCreatesNothing) {
  ASSERT_TRUE(openers.OpenFileInvoiceOnline(0).ok());
  EXPECT_EQ(ask("@@FindARInServer@@" + PadBytes("O1")), "@@ARNotFound@@");
  auto db = openers.OpenFileInvoiceOnline(0);
  EXPECT_FALSE(*db->tableExists(ARSummaryTable(siteCode.trimmed())));
}

// The client stops reading, so both replies wait while the server runs. After it resumes, each
// answer comes once and in the order the requests were sent, and then nothing more arrives.
TEST_F(OutletQueriesTest, AnswersAreSentAgainAfterTheWatchdogButTheCreditPositionOnlyOnce) {
  addSummary({"O1", "R", "S", "G1", 1, 10});
  auto client = reportClient();
  client->stopReading();
  client->send("@@FindARInServer@@" + PadBytes("O1"));
  client->send("@@FindDivisionCodeInAR@@G1");
  h.settle();
  client->resume();
  EXPECT_TRUE(client->nextReply().value_or("").startsWith("@@ARFound@@"));
  EXPECT_EQ(client->nextReply().value_or(""), "@@DivisionCodeFound@@");
  EXPECT_TRUE(client->expectSilence());
}

class MonitorTest : public ReportWorld {
 protected:
  QByteArray monitor(const QByteArray& argument) {
    auto client = reportClient();
    client->send("@@ARMonitoring:@@" + argument);
    return client->nextReply().value_or("<none>");
  }
};

// With no summary table, even a customer code that looks valid gives "@@NOFINDCUSTOMER@@".
TEST_F(MonitorTest, WithoutSummaryTheCustomerIsNotFound) {
  EXPECT_EQ(monitor("O1"), "@@NOFINDCUSTOMER@@");
}

// The monitor reply carries a balance, an overdue amount, an overdue count and then the overdue
// invoice numbers. Judging by the expected reply, the oldest due date comes first.
TEST_F(MonitorTest, BalanceAndOverdueInvoicesCountingEachCardRowOnce) {
  const double w = workingDate;
  addSummary({"O1", "R", "S", "G1", 2, 100, 20, 0, 0, 10});
  addSummary({"O1", "R", "S", "G2", 1, 50});
  addSummary({"O2", "R", "S", "G1", 1, 5});
  addCard(
      {"O1", "I1", "G1", 9, w - 30, 30, 40, 4, 0, 0, 0, "", 0});  // due on the WorkingDate: overdue, tax in
  addCard({"O1", "I2", "G2", 9, w - 29, 30, 40, 4, 0, 0, 0, "", 0});    // due tomorrow
  addCard({"O1", "I3", "G1", 9, w - 100, 30, 0, 0, 0, 0, 0, "", 0});    // no sales: never overdue
  addCard({"O1", "I4", "G1", 12, w - 100, 30, 9, 0, 0, 0, 0, "", 0});   // a credit note
  addCard({"O1", "I5", "G2", 16, w - 50, 10, -10, 0, 0, 0, 0, "", 0});  // negative sales are examined
  addCard({"O2", "I9", "G1", 9, w - 40, 30, 5, 1, 2, 0, 0, "", 0});
  EXPECT_EQ(monitor("O1"), "@@Sending-ARMonitor@@" + PadBytes("140") + PadBytes("34") + PadBytes("2") +
                               PadBytes("I5") + PadBytes("I1"));
  // "ALL" adds O2's balance of 5 and its overdue invoice I9 to O1's figures.
  EXPECT_EQ(monitor("ALL"), "@@Sending-ARMonitor@@" + PadBytes("145") + PadBytes("38") + PadBytes("3") +
                                PadBytes("I5") + PadBytes("I1") + PadBytes("I9"));
  // Only "ALL" in capitals means every outlet; "all" is an outlet code, and no outlet has it.
  EXPECT_EQ(monitor("all"), "@@Sending-ARMonitor@@" + PadBytes("0") + PadBytes("0") + PadBytes("0"));
  // An argument with quotes is treated as a code that matches no outlet, so the reply is all zeros
  // with no invoice numbers.
  EXPECT_EQ(monitor("O1' Or '1'='1"),
            "@@Sending-ARMonitor@@" + PadBytes("0") + PadBytes("0") + PadBytes("0"));
}

}  // namespace
}  // namespace si::reports::testing
