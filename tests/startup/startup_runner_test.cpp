/*
 * Drives StartupRunner through whole start-ups against fake client listeners, a scripted
 * server-master handshake and recorded upgrade steps. Each test checks the order of listener
 * calls, handshakes, steps and prompts, and the StartupEnd the run reports. RunnerFixture builds
 * the runner on the shared StartupContext and swaps the handshake, the master reload and the named
 * steps for counters; tests set outcomes, calendar and closing status before load(). Later tests
 * cover the refresh queue, abandonment and the backup window's closing lock, pumping the event
 * loop until the runner stops.
 */
#include <gtest/gtest.h>

#include <coroutine>

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <set>

#include "calendar/calendar_tables.h"
#include "calendar/default_calendar.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "net/listener_closing_lock.h"
#include "net/scheduler.h"
#include "platform/wait_window.h"
#include "schema/missing_indexes.h"
#include "startup/client_listeners.h"
#include "startup/local_settings.h"
#include "startup/main_window_logic.h"
#include "startup/main_window_view.h"
#include "startup/startup_runner.h"
#include "startup_fixture.h"
#include "text/day_serial.h"

namespace si::startup {
namespace {

using test::RunTask;

// Logs every call as a string so tests can compare the exact call order; listening mirrors which
// listeners are open, and any listener in failing refuses to listen.
class FakeListeners : public ClientListeners {
 public:
  bool listen(ClientListener which) override {
    log.push_back("listen " + Name(which));
    // The attempt is logged before the refusal, so a failed listener still shows that it was
    // tried.
    if (failing.count(which)) return false;
    listening.insert(which);
    return true;
  }
  void close(ClientListener which) override {
    log.push_back("close " + Name(which));
    listening.erase(which);
  }
  bool isListening(ClientListener which) const override { return listening.count(which) > 0; }
  quint16 port(ClientListener which) const override {
    // Fixed ports per listener; the failure prompts in the listener test quote 21760 and 21761
    // from here.
    return which == ClientListener::Invoice ? 21760 : which == ClientListener::Transaction ? 21766 : 21761;
  }
  void stopListening() override {
    log.push_back("stop");
    listening.clear();
  }
  void closeAllConnectionAndFiles() override {
    log.push_back("close all");
    listening.clear();
  }
  void openAllConnections() override {
    log.push_back("open all");
    // Marks all three listeners open at once without logging a listen call for each.
    listening = {ClientListener::Invoice, ClientListener::Transaction, ClientListener::Report};
  }
  void endClientSockets() override { log.push_back("end clients"); }

  static std::string Name(ClientListener which) {
    return which == ClientListener::Invoice       ? "invoice"
           : which == ClientListener::Transaction ? "transaction"
                                                  : "report";
  }
  std::vector<std::string> log;
  std::set<ClientListener> listening;
  std::set<ClientListener> failing;
};

// A server whose start-up runs against fake listeners and a scripted handshake.
struct RunnerFixture : test::StartupFixture {
  // The runner is declared after every member it takes, so those are built before it binds them;
  // here registry names the fixture's own OperationRegistry, which hides the base class's settings
  // store of the same name. The end hook stores the exit code in endedWith.
  RunnerFixture()
      : runner(*ctx, calls, listeners, view, wait, scheduler, registry,
               [this](int code) { endedWith = code; }) {
    // Local settings are loaded into the context before any start-up runs.
    LoadLocalSettings(*ctx);
    // Each master reload is counted and takes the working date from the clock, so after the date
    // guard moves the clock the working date follows it.
    calls.reloadServerMaster = [this] {
      ++masterLoads;
      workingDate = clock.today();
    };
    // Takes the next scripted outcome, or Done once the script is empty; for example outcomes
    // {Refused} gives Refused first and Done on any later handshake. Done sets week 2 and month 3,
    // which gives the start-up a current week.
    calls.connectToServerMaster = [this]() -> QCoro::Task<HandshakeOutcome> {
      ++handshakes;
      const HandshakeOutcome outcome = outcomes.empty() ? HandshakeOutcome::Done : outcomes.front();
      if (!outcomes.empty()) outcomes.erase(outcomes.begin());
      if (outcome == HandshakeOutcome::Done) {
        period.LocalPeriodWeek = 2;
        period.LocalPeriodMonth = 3;
      }
      co_return outcome;
    };
    // Each of these four steps appends "name:slot:table", for example
    // "AddGiroColumnsToARCard:1:DetailARCardABC", so tests see which steps ran, in what order and
    // with which arguments.
    for (const char* name : {"AddMissingIndexesToSummaryFile", "ConvertOutletARCardTables",
                             "AddGiroColumnsToARCard", "FillMissingOutletTypes"}) {
      calls.steps[QLatin1String(name)] = [this, name](const StepArgs& args) {
        steps << QLatin1String(name) + QLatin1Char(':') + QString::number(args.slot) + QLatin1Char(':') +
                     args.table;
      };
    }
  }

  // This server is its own info-center with the settings database holding a calendar for 2026.
  void ownInfoCenter(bool withCalendar = true) {
    // The info-center module and its entry in the module map get the same address, which makes
    // this server its own info center; the date-guard tests need this.
    settings.ModuleOfInfoCenter = kOwnInfoCenterModule;
    settings.MasterCalenderTCPIP = QStringLiteral("127.0.0.1");
    moduleMap[kOwnInfoCenterModule].Address = QStringLiteral("127.0.0.1");
    auto main = openers->OpenMainFile();
    ASSERT_TRUE(main.ok());
    // Without the calendar the main file holds no year for 2026, which leads to the NoCalendar and
    // refusal paths.
    if (withCalendar) {
      ASSERT_TRUE(calendar::WriteDefaultCalendar(*main, 2026).ok());
    }
    main->close();
  }

  // A closing-status row as a handshake days ago left it.
  void closingStatus(const QDate& closingEnd, const QDate& reportStart) {
    auto main = openers->OpenMainFile();
    ASSERT_TRUE(main.ok());
    const QString table = QStringLiteral("LastDateClosingStatusABC");
    database::ClosingStatus status;
    ASSERT_TRUE(database::ReadClosingStatus(*main, table, status).ok());
    auto rs = main->openRecordset(table);
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    // Dates are stored as day numbers from text::DayNumber.
    ASSERT_TRUE(
        rs->setValue(QStringLiteral("ClosingDateEnd"), dao::Value::date(text::DayNumber(closingEnd))).ok());
    ASSERT_TRUE(
        rs->setValue(QStringLiteral("ReportDateStart"), dao::Value::date(text::DayNumber(reportStart))).ok());
    ASSERT_TRUE(rs->update().ok());
    rs->close();
    main->close();
  }

  // Runs Load until it ends while pumping events; value() throws std::bad_optional_access if the
  // task did not end within the pump's bound.
  StartupEnd load() { return RunTask(runner.Load()).value(); }

  StartupCalls calls;
  FakeListeners listeners;
  HeadlessMainView view;
  platform::LoggingWaitWindow wait;
  net::Scheduler scheduler;
  net::OperationRegistry registry;
  StartupRunner runner;
  std::optional<int> endedWith;
  std::vector<HandshakeOutcome> outcomes;
  int masterLoads = 0;
  int handshakes = 0;
  QStringList steps;
};

TEST(StartupRunnerTest, CompleteStartOpensTheThreeListenersInOrderAndRunsTheStepsBehindTheWaitWindow) {
  RunnerFixture f;
  EXPECT_EQ(f.load(), StartupEnd::Completed);
  EXPECT_EQ(f.listeners.log,
            (std::vector<std::string>{"listen invoice", "listen transaction", "listen report"}));
  // A complete start does two handshakes, and the pending-handshake flag is cleared at the end.
  EXPECT_EQ(f.handshakes, 2);
  EXPECT_FALSE(f.flags.MasterHandshakePending);
  EXPECT_EQ(f.steps, (QStringList{QStringLiteral("AddMissingIndexesToSummaryFile:1:"),
                                  QStringLiteral("ConvertOutletARCardTables:1:"),
                                  QStringLiteral("AddGiroColumnsToARCard:1:DetailARCardABC"),
                                  QStringLiteral("FillMissingOutletTypes:0:ARSummaryOutletABC")}));
  // The caption stays at its last text while the window is hidden again.
  EXPECT_EQ(f.wait.caption(), QStringLiteral("Verifying files..."));
  EXPECT_FALSE(f.wait.shown());
  // The caption is the part of VersionField after the site code, with the padding trimmed.
  EXPECT_EQ(f.view.versionCaption(), QStringLiteral("Version : 1.0.0"));  // VersionField "ABC1.0.0"

  // A complete start leaves a Support folder in the program folder.
  EXPECT_TRUE(QDir(f.folder.file(QStringLiteral("Support"))).exists());
}

// The handshake copies the calendar tables into the summary file (on a first start into a summary file
// it has just made): the summary file's index pass follows it, before the listeners open, and finds
// nothing to add, the copies being made with their indexes. The settings file's pass comes first,
// before anything reads the calendar.
TEST(StartupRunnerTest, TheSummaryFilesIndexPassFollowsTheHandshake) {
  RunnerFixture f;
  {
    auto main = f.openers->OpenMainFile();
    ASSERT_TRUE(main.ok());
    // A calendar in the main file gives the handshake something to copy into the summary file.
    ASSERT_TRUE(calendar::WriteDefaultCalendar(*main, 2026).ok());
    main->close();
  }
  // Recorded by name only, so the test can check that this pass comes before the handshake.
  f.calls.steps[QStringLiteral("AddMissingIndexesToMainFile")] = [&](const StepArgs&) {
    f.steps << QStringLiteral("AddMissingIndexesToMainFile");
  };
  // Records, at the moment the pass runs, how many listener calls were logged, whether the year
  // table is already in the summary file and how many indexes the pass added.
  f.calls.steps[QStringLiteral("AddMissingIndexesToSummaryFile")] = [&](const StepArgs&) {
    auto summary = f.protocol->Open(database::FileOpeners::SvrSumSI());
    ASSERT_TRUE(summary.ok());
    const bool copied = summary->tableDef(calendar::YearTableName(2026)).ok();
    const int added = schema::AddMissingIndexes(*summary, schema::IndexPass::SummaryFile);
    summary->close();
    f.steps << QStringLiteral("AddMissingIndexesToSummaryFile, listeners: %1, calendar copied: %2, added: %3")
                   .arg(f.listeners.log.size())
                   .arg(copied ? 1 : 0)
                   .arg(added);
  };
  // The default handshake is captured by value before it is replaced, so the wrapper still counts
  // handshakes and sets the period; capturing by reference would make the wrapper call itself.
  const auto handshake = f.calls.connectToServerMaster;
  f.calls.connectToServerMaster = [&f, handshake]() -> QCoro::Task<HandshakeOutcome> {
    f.steps << QStringLiteral("handshake");
    // As the server-master handshake does: the calendar goes into the summary file, made when missing.
    auto summary = f.protocol->Open(database::FileOpeners::SvrSumSI());
    if (summary.ok()) summary->close();
    (void)calendar::CopyCalendarTables(*f.protocol, database::FileOpeners::MainSI(),
                                       database::FileOpeners::SvrSumSI());
    co_return co_await handshake();
  };
  EXPECT_EQ(f.load(), StartupEnd::Completed);
  // Only the first three entries are compared; the later recorded steps follow them.
  EXPECT_EQ(f.steps.mid(0, 3).join(QStringLiteral("; ")).toStdString(),
            "AddMissingIndexesToMainFile; handshake; AddMissingIndexesToSummaryFile, listeners: 0, calendar "
            "copied: 1, added: 0");
  // The summary pass runs once even though the start does two handshakes.
  EXPECT_EQ(f.steps.filter(QStringLiteral("AddMissingIndexesToSummaryFile")).size(), 1);
}

// Suspends and is resumed by a later turn of the scheduler, as a step waiting for an answer is.
struct ResumedLater {
  net::Scheduler& scheduler;
  // Always suspends; the scheduler gets the handle and resumes it on a later turn, not inside this
  // call.
  bool await_ready() const { return false; }
  void await_suspend(std::coroutine_handle<> handle) { scheduler.resume(handle); }
  void await_resume() const {}
};

TEST(StartupRunnerTest, AWaitingStepEndsBeforeTheLastHandshake) {
  RunnerFixture f;
  int handshakesWhenFilled = -1;
  // The runner uses this awaited version instead of the plain step of the same name, as the last
  // check shows.
  f.calls.awaitedSteps[QStringLiteral("FillMissingOutletTypes")] = [&](const StepArgs& args) -> QCoro::Task<void> {
    co_await ResumedLater{f.scheduler};
    f.steps << QStringLiteral("awaited:") + args.table;
    handshakesWhenFilled = f.handshakes;
  };
  EXPECT_EQ(f.load(), StartupEnd::Completed);
  // A count of 1 shows the resumed step ended between the first and the second handshake.
  EXPECT_EQ(handshakesWhenFilled, 1);
  EXPECT_EQ(f.handshakes, 2);
  EXPECT_EQ(f.steps.last(), QStringLiteral("awaited:ARSummaryOutletABC"));
  EXPECT_FALSE(f.steps.contains(QStringLiteral("FillMissingOutletTypes:0:ARSummaryOutletABC")));
}

TEST(StartupRunnerTest, EndsWithoutListenersWhenRefusedOrWithoutACurrentWeek) {
  {
    RunnerFixture f;
    f.outcomes = {HandshakeOutcome::Refused};
    // A refusal ends after one handshake and before any listener call.
    EXPECT_EQ(f.load(), StartupEnd::Refused);
    EXPECT_TRUE(f.listeners.log.empty());
    EXPECT_EQ(f.handshakes, 1);
  }
  // Both failure kinds close only the invoice listener, even with a week already in the period.
  for (HandshakeOutcome failed : {HandshakeOutcome::NoConnection, HandshakeOutcome::ConnectFailed}) {
    RunnerFixture f;
    f.outcomes = {failed};
    f.period.LocalPeriodWeek = 1;  // a week the server master's own look-up found is not enough
    f.period.LocalPeriodMonth = 1;
    EXPECT_EQ(f.load(), StartupEnd::NoHandshake);
    EXPECT_EQ(f.listeners.log, std::vector<std::string>{"close invoice"});
    EXPECT_TRUE(f.steps.isEmpty());  // not even the index pass, which follows a handshake
  }
  {
    // A handshake that leaves no current week.
    RunnerFixture f;
    // Done is returned without setting the period, so no current week comes from the handshake.
    f.calls.connectToServerMaster = []() -> QCoro::Task<HandshakeOutcome> {
      co_return HandshakeOutcome::Done;
    };
    EXPECT_EQ(f.load(), StartupEnd::NoCurrentWeek);
    EXPECT_EQ(f.listeners.log, std::vector<std::string>{"close invoice"});
  }
}

TEST(StartupRunnerTest, EveryStartClosesTheInventoryServerDatabaseFirst) {
  RunnerFixture f;
  int closes = 0;
  f.calls.steps[QStringLiteral("CloseInventoryServerDatabase")] = [&](const StepArgs&) {
    // The close runs before the first master reload on every start.
    EXPECT_EQ(f.masterLoads, 0);  // before anything that could read through it
    ++closes;
  };
  EXPECT_EQ(f.load(), StartupEnd::Completed);
  EXPECT_EQ(closes, 1);
  // The count is reset so the check in the step also holds on the second run.
  f.masterLoads = 0;
  EXPECT_EQ(f.load(), StartupEnd::Completed);  // a refresh starts the window again
  EXPECT_EQ(closes, 2);
}

TEST(StartupRunnerTest, EveryListenerIsTriedAndEachFailureReported) {
  RunnerFixture f;
  // The transaction listener between the two failing ones is still tried, and each failure gets
  // its own prompt naming its port.
  f.listeners.failing = {ClientListener::Invoice, ClientListener::Report};
  EXPECT_EQ(f.load(), StartupEnd::Completed);
  EXPECT_EQ(f.listeners.log,
            (std::vector<std::string>{"listen invoice", "listen transaction", "listen report"}));
  EXPECT_EQ(
      f.promptTexts(),
      (QStringList{QStringLiteral("The invoice listener cannot listen on port 21760; it keeps trying."),
                   QStringLiteral("The report listener cannot listen on port 21761; it keeps trying.")}));
}

TEST(StartupRunnerTest, DateGuardMovesTheDateAndStartsAgainOrEndsTheProgram) {
  {
    RunnerFixture f;
    f.ownInfoCenter();
    // The closing end lies two days before the clock's day, which triggers the date question.
    f.closingStatus(QDate(2026, 3, 9), QDate(2026, 3, 1));
    f.prompter.script(platform::Button::Yes);
    EXPECT_EQ(f.load(), StartupEnd::Completed);
    ASSERT_EQ(f.prompter.shown().size(), 1);
    const platform::Prompt& q = f.prompter.shown()[0];
    EXPECT_TRUE(
        q.text.startsWith(QStringLiteral("Next Closing-Date as Milestone is 09 Mar 2026,\r\nand your "
                                         "Computer-Date is 11 Mar 2026.\r\n")))
        << q.text.toStdString();
    // No is preselected, so the operator has to choose Yes on purpose.
    EXPECT_EQ(q.preselected, platform::Button::No);
    // Yes moves the clock to the day after the closing end; the start-up then runs again with a
    // second master reload but no third handshake.
    EXPECT_EQ(f.clock.today(), QDate(2026, 3, 10));
    EXPECT_EQ(f.masterLoads, 2);
    EXPECT_EQ(f.handshakes, 2);  // none again after the date change: it was done
  }
  {
    RunnerFixture f;
    f.ownInfoCenter();
    f.closingStatus(QDate(2026, 3, 9), QDate(2026, 3, 1));
    f.prompter.script(platform::Button::No);
    // No ends the program with code 0 before any listener is touched, and the clock keeps its day.
    EXPECT_EQ(f.load(), StartupEnd::ProgramEnded);
    EXPECT_EQ(f.endedWith, 0);
    EXPECT_TRUE(f.listeners.log.empty());
    EXPECT_EQ(f.clock.today(), QDate(2026, 3, 11));
  }
  {
    RunnerFixture f;
    f.ownInfoCenter();
    // Here the report start lies after the clock's day, so the other wording applies and Yes moves
    // the clock to the report start.
    f.closingStatus(QDate(2026, 3, 11), QDate(2026, 3, 12));
    f.prompter.script(platform::Button::Yes);
    EXPECT_EQ(f.load(), StartupEnd::Completed);
    EXPECT_TRUE(f.promptTexts().at(0).startsWith(QStringLiteral(
        "Last Closing-Date was 11 Mar 2026\r\nYour Computer-Date is 11 Mar 2026\r\n\r\nSelect 'Yes' "
        "to adjust computer-date to 12 Mar 2026 or ")));
    EXPECT_EQ(f.clock.today(), QDate(2026, 3, 12));
  }
}

TEST(StartupRunnerTest, NoDateQuestionWhenThisServerIsNotItsOwnInfoCenter) {
  RunnerFixture f;
  f.ownInfoCenter();
  // A different address for the module means this server is not its own info center, so even an
  // old closing status asks nothing.
  f.moduleMap[kOwnInfoCenterModule].Address = QStringLiteral("10.1.1.1");
  f.closingStatus(QDate(2026, 3, 1), QDate(2026, 3, 1));
  EXPECT_EQ(f.load(), StartupEnd::Completed);
  EXPECT_TRUE(f.prompter.shown().isEmpty());
}

TEST(StartupRunnerTest, MissingCalendarStopsTheListenersAndWaitsForTheCalendarWindow) {
  {
    RunnerFixture f;
    f.ownInfoCenter(false);
    // With no calendar-window hook the runner stops the listeners, shows the main view and ends
    // with NoCalendar.
    EXPECT_EQ(f.load(), StartupEnd::NoCalendar);
    EXPECT_EQ(f.listeners.log, std::vector<std::string>{"stop"});
    EXPECT_TRUE(f.view.shown());
  }
  {
    RunnerFixture f;
    f.ownInfoCenter(false);
    f.calls.showCalendarWindow = [&f]() -> QCoro::Task<void> {
      // A result of 5 ends the program with code 0.
      f.flags.CalendarDialogResult = 5;
      co_return;
    };
    EXPECT_EQ(f.load(), StartupEnd::ProgramEnded);
    EXPECT_EQ(f.endedWith, 0);
  }
  {
    RunnerFixture f;
    f.ownInfoCenter(false);
    f.calls.showCalendarWindow = [&f]() -> QCoro::Task<void> {
      auto main = f.openers->OpenMainFile();
      EXPECT_TRUE(calendar::WriteDefaultCalendar(*main, 2026).ok());
      main->close();
      // With the calendar written and a result of 1, the start-up runs again: two master reloads
      // and a third handshake.
      f.flags.CalendarDialogResult = 1;
      co_return;
    };
    EXPECT_EQ(f.load(), StartupEnd::Completed);
    // Saved: the start-up ran again with the server master loaded anew and a new handshake.
    EXPECT_EQ(f.masterLoads, 2);
    EXPECT_EQ(f.handshakes, 3);
  }
}

TEST(StartupRunnerTest, ARefusalOfItsOwnMasterForAYearWithoutCalendarOpensTheCalendarWindow) {
  {
    // Saved: the start-up runs again and the master now accepts.
    RunnerFixture f;
    f.ownInfoCenter(false);
    // A refusal from its own master with no calendar opens the calendar window once, after the
    // listeners are stopped.
    f.outcomes = {HandshakeOutcome::Refused};
    int shown = 0;
    f.calls.showCalendarWindow = [&f, &shown]() -> QCoro::Task<void> {
      ++shown;
      auto main = f.openers->OpenMainFile();
      EXPECT_TRUE(calendar::WriteDefaultCalendar(*main, 2026).ok());
      main->close();
      f.flags.CalendarDialogResult = 1;
      co_return;
    };
    EXPECT_EQ(f.load(), StartupEnd::Completed);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(f.listeners.log.front(), "stop");
  }
  {
    // Exit ends the program.
    RunnerFixture f;
    f.ownInfoCenter(false);
    f.outcomes = {HandshakeOutcome::Refused};
    f.calls.showCalendarWindow = [&f]() -> QCoro::Task<void> {
      f.flags.CalendarDialogResult = 5;
      co_return;
    };
    EXPECT_EQ(f.load(), StartupEnd::ProgramEnded);
    EXPECT_EQ(f.endedWith, 0);
  }
  {
    // A refusal with a calendar in place, another master's refusal, or no window: the start-up stops.
    RunnerFixture f;
    // With a calendar in place a refusal stays a refusal; the window hook is set but the run ends
    // Refused without touching the listeners.
    f.ownInfoCenter(true);
    f.outcomes = {HandshakeOutcome::Refused};
    f.calls.showCalendarWindow = []() -> QCoro::Task<void> { co_return; };
    EXPECT_EQ(f.load(), StartupEnd::Refused);
    EXPECT_TRUE(f.listeners.log.empty());
  }
  {
    RunnerFixture f;
    // Without a window hook a refusal without calendar also ends Refused.
    f.ownInfoCenter(false);
    f.outcomes = {HandshakeOutcome::Refused};
    EXPECT_EQ(f.load(), StartupEnd::Refused);
  }
}

TEST(StartupRunnerTest, ARefreshAskedDuringAStartUpRunsOnceAfterIt) {
  RunnerFixture f;
  std::vector<StartupEnd> ends;
  f.runner.onFinished = [&](StartupEnd end) { ends.push_back(end); };
  // Both refreshes asked during the running load fold into one run after it; with the listeners
  // already open that run only does a handshake and ends HandshakeOnly, for 2 + 1 = 3 handshakes.
  f.runner.requestLoad();
  f.runner.requestRefresh();
  f.runner.requestRefresh();
  EXPECT_TRUE(test::PumpUntil([&] { return ends.size() == 2 && !f.runner.running(); }));
  test::PumpReady();
  EXPECT_EQ(ends, (std::vector<StartupEnd>{StartupEnd::Completed, StartupEnd::HandshakeOnly}));
  EXPECT_EQ(f.handshakes, 3);
  // No operation is left registered once the runs end.
  EXPECT_EQ(f.registry.live(), 0);

  // With the invoice listener closed a refresh runs the whole start-up with a new handshake.
  f.listeners.close(ClientListener::Invoice);
  f.runner.requestRefresh();
  EXPECT_TRUE(test::PumpUntil([&] { return ends.size() == 3 && !f.runner.running(); }));
  EXPECT_EQ(ends.back(), StartupEnd::Completed);
  EXPECT_EQ(f.handshakes, 5);
}

TEST(StartupRunnerTest, AnAbandonedStartUpStopsAfterItsWaitWithoutTouchingWindowOrListeners) {
  RunnerFixture f;
  QTimer handshakeAnswer;  // the server master answers when the test restarts it with no delay
  handshakeAnswer.setSingleShot(true);
  // An hour-long timer keeps the handshake waiting until the test restarts it with no delay.
  handshakeAnswer.start(std::chrono::hours(1));
  f.calls.connectToServerMaster = [&]() -> QCoro::Task<HandshakeOutcome> {
    ++f.handshakes;
    co_await qCoro(&handshakeAnswer).waitForTimeout();
    f.period.LocalPeriodWeek = 2;
    f.period.LocalPeriodMonth = 3;
    co_return HandshakeOutcome::Done;
  };
  std::vector<StartupEnd> ends;
  f.runner.onFinished = [&](StartupEnd end) { ends.push_back(end); };
  f.runner.requestLoad();
  ASSERT_TRUE(test::PumpUntil([&] { return f.handshakes == 1; }));
  const QStringList stepsBeforeTheWait = f.steps;
  // Abandoned while the handshake waits; the refresh asked right after must not run later.
  f.runner.abandon();
  f.runner.requestRefresh();  // asked meanwhile: must not run after the abandoned start-up
  handshakeAnswer.start(0);
  ASSERT_TRUE(test::PumpUntil([&] { return !f.runner.running(); }));
  test::PumpReady();
  // The only end reported is Abandoned, with one handshake, no listener open and no step after the
  // wait.
  EXPECT_EQ(ends, (std::vector<StartupEnd>{StartupEnd::Abandoned}));
  EXPECT_EQ(f.handshakes, 1);
  EXPECT_TRUE(f.listeners.listening.empty());
  EXPECT_EQ(f.steps, stepsBeforeTheWait);
  EXPECT_EQ(f.registry.live(), 0);
}

// The backup window holds the listeners closed (and the files with them) while a start-up, begun before
// it or asked for while it is open, goes on behind it: the server master's listener is not loaded again
// and no client listener opens until the window lets go of them; then the start-up goes on.
TEST(StartupRunnerTest, NoListenerOpensBehindTheBackupWindowUntilItLetsGoOfThem) {
  enum class Began { BeforeTheWindow, WhileItIsOpen };
  for (const Began began : {Began::BeforeTheWindow, Began::WhileItIsOpen}) {
    SCOPED_TRACE(began == Began::BeforeTheWindow ? "a handshake ending behind the window"
                                                 : "a start-up asked for while the window is open");
    RunnerFixture f;
    // The same lock goes to both the runner and the menu logic, so the backup window's hold
    // reaches the start-up.
    net::ListenerClosingLock lock(f.scheduler);
    f.runner.setClosingLock(&lock);
    f.period.LocalPeriodWeek = 1;
    f.period.ClosingGroupPeriodCodes[0] = QStringLiteral("20260301");
    f.passwords.loginPassword.clear();
    QTimer handshakeAnswer;  // the server master answers the first handshake when the test says so
    handshakeAnswer.setSingleShot(true);
    handshakeAnswer.start(std::chrono::hours(1));
    f.calls.connectToServerMaster = [&]() -> QCoro::Task<HandshakeOutcome> {
      // Only the first handshake waits, and only when the start-up began before the window.
      if (++f.handshakes == 1 && began == Began::BeforeTheWindow)
        co_await qCoro(&handshakeAnswer).waitForTimeout();
      f.period.LocalPeriodWeek = 2;
      f.period.LocalPeriodMonth = 3;
      co_return HandshakeOutcome::Done;
    };
    QTimer windowOpen;  // the operator closes the window when the test says so
    windowOpen.setSingleShot(true);
    windowOpen.start(std::chrono::hours(1));
    bool windowShown = false;
    MenuWindows windows;
    // Flags the window as shown, then keeps it open until windowOpen fires.
    windows.backupAndRestore = [&]() -> QCoro::Task<bool> {
      windowShown = true;
      co_await qCoro(&windowOpen).waitForTimeout();
      co_return true;
    };
    MainWindowLogic logic(*f.ctx, f.runner, f.listeners, f.view, f.asker, windows, ExitHooks{});
    logic.setClosingLock(&lock);
    std::vector<StartupEnd> ends;
    f.runner.onFinished = [&](StartupEnd end) { ends.push_back(end); };

    if (began == Began::BeforeTheWindow) {
      f.runner.requestLoad();
      ASSERT_TRUE(test::PumpUntil([&] { return f.handshakes == 1; }));
    }
    const int masterLoads = f.masterLoads;
    f.prompter.script(platform::Button::Yes);
    auto backup = std::make_shared<bool>(false);
    // The coroutine lambda is called at once; keeping its task in running keeps it alive, and the
    // shared flag says when the backup has ended.
    auto running = [](MainWindowLogic& menu, std::shared_ptr<bool> done) -> QCoro::Task<> {
      co_await menu.BackUpAndRestore();
      *done = true;
    }(logic, backup);
    ASSERT_TRUE(test::PumpUntil([&] { return windowShown; }));
    // In the second case the start-up is asked for only once the window is open.
    if (began == Began::WhileItIsOpen) f.runner.requestRefresh();
    handshakeAnswer.start(0);
    // The start-up runs as far as it may: to its end, or to the window's hold.
    test::PumpUntil([&] { return !f.runner.running() || lock.waiting() > 0; });
    test::PumpReady();
    EXPECT_TRUE(f.listeners.listening.empty()) << "a client listener opened behind the window";
    EXPECT_EQ(f.masterLoads, masterLoads) << "the server master's listener was loaded again";

    // Closing the window lets go of the lock; the held start-up then goes on, opens all three
    // listeners and ends Completed, and the lock is no longer held.
    windowOpen.start(0);
    ASSERT_TRUE(test::PumpUntil([&] { return *backup && !f.runner.running(); }));
    test::PumpReady();
    EXPECT_EQ(f.listeners.listening,
              (std::set<ClientListener>{ClientListener::Invoice, ClientListener::Transaction,
                                        ClientListener::Report}));
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.front(), StartupEnd::Completed);
    EXPECT_FALSE(lock.held());
  }
}

}  // namespace
}  // namespace si::startup
