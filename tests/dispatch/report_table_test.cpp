/*
 * Checks the report command table and the dispatcher that runs its rows. One test looks commands
 * up with net::FirstMatchingRow over ReportRows() and pins the 33 rows to the numbers 1 to 33. The
 * others build a ReportDispatcher over that table inside a FamilyService, send framed commands
 * from a fake client, and watch slot fields, the caption and end hooks, the file hooks and socket
 * writes. Operations are attached per test with connectOperation, and a row with none answers
 * nothing.
 */
#include <gtest/gtest.h>

#include "dispatch/report_table.h"
#include "net/send.h"
#include "net/net_fixture.h"

namespace si::dispatch {
namespace {

// The first row in table order that matches wins: the Aging, Turbo and TurboNew commands each
// reach their own row, while an empty or unknown command reaches none.
TEST(ReportRowsTest, FirstMatchingRowInTableOrder) {
  struct Case {
    QByteArray command;
    int row;  // 0: none
  } cases[] = {
      {"@@FindARInServer@@x", 2},
      {"@@findARinserver@@x", 0},  // only row 3 is compared in lower case
      {"@@FindPerformanceData@@", 3},
      {"@@FINDPERFORMANCEDATA@@x", 3},
      {"@@GetAll-ARReportAgingTurboNew@@", 24},
      {"@@GetAll-ARReportAgingTurbo@@", 25},
      {"@@GetAll-ARReportAging@@", 23},
      {"@@GetAll-ARReportDetailsPending@@", 32},
      {"@@GetAll-ARReportDetailsTurbo@@", 33},
      {"@@GetAll-ARReportDetails@@", 31},
      {"@@GetAll-ARReportSummaryTurbo@@", 29},
      {"@@ARReportSendingAccepted@@ 25", 17},
      {"@@CloseAndRefreshAllDatabasesNow@@", 1},
      {"", 0},
      {"@@Unknown@@", 0},
      {"@@GetSASalesDataByProductItem@@", 19},
  };
  // A negative index means no row matched; it is compared as row 0.
  for (const Case& c : cases) {
    const int index = net::FirstMatchingRow(ReportRows(), c.command);
    EXPECT_EQ(index < 0 ? 0 : ReportRows()[index].number, c.row) << c.command.constData();
  }
  // The rows are numbered 1 to 33 in table order, so each row's number is its index plus one.
  ASSERT_EQ(ReportRows().size(), 33u);
  for (size_t i = 0; i < ReportRows().size(); ++i) EXPECT_EQ(ReportRows()[i].number, static_cast<int>(i + 1));
}

}  // namespace
}  // namespace si::dispatch

// The report socket's dispatcher over the table, its operations bound by each test.
namespace si::net::testing {
namespace {

// Wires one FamilyService for the report socket to a dispatcher over ReportRows(); the caption and
// end-process hooks append to log so tests can check their order.
class DispatcherTest : public NetTest {
 protected:
  DispatcherTest() { track(service); }
  FakeClient client() {
    FakeClient c = AdoptFake(service);
    c.control->queueWrites = false;
    return c;
  }
  // Frames the command, delivers it as one arrival and settles the harness, so it is fully handled
  // before anything is checked.
  void say(FakeClient& c, const QByteArray& command) {
    c.control->arrive(RequestFrame(command));
    h.settle();
  }

  QStringList log;
  ListenerSet listeners;
  ReportDispatcher dispatcher{dispatch::ReportRows(), h.identity, listeners,
                              ProcessHooks{[this](const QString& caption) { log << "caption " + caption; },
                                           [this] { log << "end process"; }}};
  // Declared after dispatcher, so dispatcher is constructed first and destroyed after it.
  FamilyService service{h.env, ReportRules(), dispatcher};
};

TEST_F(DispatcherTest, AcknowledgementRowsWriteTheirFieldsAndSendNothing) {
  FakeClient c = client();
  SlotState& s = service.slots().state(c.slot());
  // Preset to show that the AR acknowledgement leaves AckNumber alone.
  s.AckNumber = 3;
  say(c, "@@ARReportSendingAccepted@@ 25");
  EXPECT_EQ(s.AckNumber, 3);
  EXPECT_EQ(s.AckText, QByteArray("25"));
  EXPECT_EQ(s.AckStateAR, 1);
  // The SA acknowledgement takes its number from the leading digits and keeps the trimmed text.
  say(c, "@@SAReportSendingAccepted@@ 12 KEY ");
  EXPECT_EQ(s.AckNumber, 12);
  EXPECT_EQ(s.AckText, QByteArray("12 KEY"));
  EXPECT_EQ(s.AckStateSA, 1);
  // The summary acknowledgement sets only the number; AckText keeps the previous value.
  say(c, "@@ARReportSummary-Accepted@@ 7");
  EXPECT_EQ(s.AckNumber, 7);
  EXPECT_EQ(s.AckText, QByteArray("12 KEY"));
  EXPECT_EQ(s.AckStateReport, 1);
  say(c, "@@ARReportDetail-Accepted@@ 8 C01");
  EXPECT_EQ(s.AckNumber, 8);
  EXPECT_EQ(s.AckText, QByteArray("8 C01"));
  // Aging acknowledgements set AckStateReport to the rounded argument.
  say(c, "@@ARReportAging-Accepted@@2");
  EXPECT_EQ(s.AckStateReport, 2);
  say(c, "@@ARReportAging-Accepted@@2.5");  // to the even neighbour
  EXPECT_EQ(s.AckStateReport, 2);
  // An empty argument gives 0, and so does one too large for an int, such as 3000000000 below.
  say(c, "@@ARReportAging-Accepted@@");
  EXPECT_EQ(s.AckStateReport, 0);
  say(c, "@@ARReportAging-Accepted@@ 3000000000");
  EXPECT_EQ(s.AckStateReport, 0);
  EXPECT_TRUE(c.control->writes.isEmpty());
  // All eight commands count as received transactions, though none is answered.
  EXPECT_EQ(h.counters.receivedTransactions(), 8);
}

TEST_F(DispatcherTest, WhileRequestsAreHeldOnlyTheAcknowledgementRowsRun) {
  listeners.setReport(&service);
  FakeClient c = client();
  listeners.CloseAllConnectionAndFilesExceptMaster();
  for (const QByteArray& ack :
       {QByteArray("@@SAReportSendingAccepted@@ 1"), QByteArray("@@ARReportSendingAccepted@@ 2"),
        QByteArray("@@ARReportSummary-Accepted@@ 3"), QByteArray("@@ARReportDetail-Accepted@@ 4"),
        QByteArray("@@ARReportAging-Accepted@@ 5")}) {
    say(c, ack);
  }
  SlotState& s = service.slots().state(c.slot());
  EXPECT_EQ(s.AckStateReport, 5);
  EXPECT_EQ(h.counters.receivedTransactions(), 5);
  // These wait for the files, the command that closes everything last.
  for (const QByteArray& held : {QByteArray("@@GetARAgingParameter@@"), QByteArray("@@Unknown@@"),
                                 QByteArray("@@CloseAndRefreshAllDatabasesNow@@")}) {
    say(c, held);
  }
  EXPECT_EQ(h.counters.receivedTransactions(), 5);
  EXPECT_TRUE(log.isEmpty());
  listeners.OpenAllConnections();
  h.settle();
  // Reopening runs the three held commands in arrival order, with the close-and-refresh last, and
  // that one ends the process.
  EXPECT_EQ(h.counters.receivedTransactions(), 8);
  EXPECT_EQ(log.last(), "end process");
}

TEST_F(DispatcherTest, HiddenModeSwitchFollowsTheAccessCode) {
  bool maintenanceMode = false;
  h.identity.switchMaintenanceMode = [&](bool on) { maintenanceMode = on; };
  h.identity.maintenanceAccessCode = 4242;  // a setting, not only the built-in code
  FakeClient c = client();
  // The argument is compared with the configured access code: a match turns maintenance mode on,
  // and anything else turns it off.
  say(c, "@@GetARAgingParameter@@4242");
  EXPECT_TRUE(maintenanceMode);
  say(c, "@@GetARAgingParameter@@");
  EXPECT_FALSE(maintenanceMode);
  // Blanks inside the argument are ignored, so " 4 242" reads as 4242.
  say(c, "@@GetARAgingParameter@@ 4 242");
  EXPECT_TRUE(maintenanceMode);
  say(c, "@@GetARAgingParameter@@1");
  EXPECT_FALSE(maintenanceMode);
  EXPECT_TRUE(c.control->writes.isEmpty());  // the aging bounds have no serving operation yet
}

TEST_F(DispatcherTest, ConnectedOperationGetsItsRequestAndItsOwnCommandText) {
  QList<ReportRequest> seen;
  QList<QByteArray> receiveBuffers;
  // Records the receive buffer as the operation sees it, then answers DONE and waits for that send
  // to complete.
  ASSERT_TRUE(dispatcher.connectOperation("SendARMonitor", [&](ReportRequest r) -> QCoro::Task<> {
    receiveBuffers << r.conn.state().ReceiveBuffer;
    seen << r;
    co_await acknowledgedSend(r.conn, "DONE", ReplyPolicy(r.conn, 3701ms));
  }));
  ASSERT_TRUE(
      dispatcher.connectOperation("SendARReportDetailCustomer", [&](ReportRequest r) -> QCoro::Task<> {
        seen << r;
        co_return;
      }));
  EXPECT_FALSE(dispatcher.connectOperation("NoSuchOperation", {}));
  FakeClient c = client();
  // Two requests in one arrival: the second waits for the first, and keeps its own text.
  c.control->arrive(RequestFrame("@@ARMonitoring:@@  first  ") + RequestFrame("@@ARMonitoring:@@second"));
  h.settle();
  // Only the first request has run; the second starts only after the sends are completed.
  ASSERT_EQ(seen.size(), 1);
  c.control->completeSend();
  h.settle();
  c.control->completeSend();
  h.settle();
  ASSERT_EQ(seen.size(), 2);
  // The request argument is trimmed, while the slot's receive buffer keeps the blanks, as
  // receiveBuffers shows.
  EXPECT_EQ(seen[0].argument, QString("first"));
  // The request carries the number of the table row that matched.
  EXPECT_EQ(seen[0].row, 20);
  EXPECT_EQ(receiveBuffers, (QList<QByteArray>{"  first  ", "second"}));
  EXPECT_EQ(seen[1].argument, QString("second"));
  // A detail request is two characters, then the customer code in 18 characters, then more text;
  // the code reaches both the request and the slot state trimmed.
  say(c, "@@GetAll-ARReportDetails@@" + QByteArray("05") + QByteArray("C0007").leftJustified(18) + "dcp");
  ASSERT_EQ(seen.size(), 3);
  EXPECT_EQ(seen[2].operation, QString("SendARReportDetailCustomer"));
  EXPECT_EQ(seen[2].detailCustomerCode, QString("C0007"));
  EXPECT_EQ(service.slots().state(c.slot()).ReceiveBuffer.isEmpty(), false);
  EXPECT_EQ(static_cast<ReportSlotState&>(service.slots().state(c.slot())).DetailCustomerCode,
            QString("C0007"));
}

TEST_F(DispatcherTest, RowsWithoutServingOperationAnswerNothing) {
  const QStringList open = dispatcher.unconnectedOperations();
  EXPECT_EQ(open.size(), 29);
  EXPECT_EQ(open.first(), QString("SendCreditPosition"));
  EXPECT_TRUE(open.contains("SendARReportDetailTurboCustomer"));
  FakeClient c = client();
  say(c, "@@GetAll-ARReportSummary@@");
  say(c, "@@RecalculateAR@@");
  EXPECT_TRUE(c.control->writes.isEmpty());
}

TEST_F(DispatcherTest, WorkspacesAreRefreshedAfterTheCostRowEvenWhenItFails) {
  int refreshed = 0;
  FileHooks hooks;
  hooks.refreshWorkspaces = [&] { ++refreshed; };
  listeners.setHooks(hooks);
  QString item;
  double cost = 0;
  ASSERT_TRUE(dispatcher.connectOperation("SaveNewCOGSForItem", [&](ReportRequest r) -> QCoro::Task<> {
    item = r.itemCode;
    cost = r.newCost;
    if (cost < 0) throw std::runtime_error("cannot save");
    co_return;
  }));
  FakeClient c = client();
  // Item code and cost are two 20-character fields; " 12.5" is read as 12.5.
  say(c, "@@SendingNewCOGSForItem@@" + QByteArray("ITEM-1").leftJustified(20) +
             QByteArray(" 12.5").leftJustified(20));
  EXPECT_EQ(item, QString("ITEM-1"));
  EXPECT_EQ(cost, 12.5);
  say(c, "@@SendingNewCOGSForItem@@" + QByteArray("ITEM-2").leftJustified(20) +
             QByteArray("-1").leftJustified(20));
  // The operation that throws is counted too: the refresh runs after each cost row.
  EXPECT_EQ(refreshed, 2);
  EXPECT_EQ(service.slots().state(c.slot()).LastErrorText, QString("cannot save"));
}

TEST_F(DispatcherTest, CloseAndRefreshClosesEverythingCompactsAndEnds) {
  struct Listener : ListenerControl {
    Listener(QStringList& log, QString name) : log(log), name(std::move(name)) {}
    void stopListening() override { log << "stop " + name; }
    bool listenAgain() override { return true; }
    void holdRequests(bool) override {}
    QStringList& log;
    QString name;
  } master(log, "master"), report(log, "report");
  listeners.setMaster(&master);
  listeners.setReport(&report);
  FileHooks hooks;
  hooks.closeAllDatabases = [&] { log << "close databases"; };
  hooks.rebuildLocalSettings = [&] { log << "rebuild"; };
  hooks.compactDatabaseFile = [&](const QString& folder, const QString& file, int mode) {
    log << QString("compact %1/%2 mode %3").arg(folder, file).arg(mode);
    return false;  // a failed compaction does not stop the end
  };
  listeners.setHooks(hooks);
  FakeClient c = client();
  say(c, "@@CloseAndRefreshAllDatabasesNow@@");
  // Exit caption, both listeners stopped, databases closed, settings rebuilt, two files compacted,
  // then the process ends, even though each compaction reported failure.
  EXPECT_EQ(log, (QStringList{"caption " + QString(kExitCaption), "stop master", "stop report",
                              "close databases", "rebuild", "compact SvrSI/SvrSumSI.T01 mode 1",
                              "compact SvrSI/SvTrnSI2024.T01 mode 7", "end process"}));
  EXPECT_TRUE(c.control->writes.isEmpty());
}

}  // namespace
}  // namespace si::net::testing
