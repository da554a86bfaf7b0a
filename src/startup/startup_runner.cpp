/*
 * Drives the main window's start-up as a coroutine spawned on the scheduler. requestLoad and
 * requestRefresh either start one or, while one runs, set a single pending flag that the end
 * callback turns into one refresh. A run loads the server master under the listener closing lock
 * and shakes hands. When this process is its own info center, it checks the date and the calendar.
 * It then opens the three client listeners under the lock and walks the step table behind the wait
 * window. Each await is followed by an abandoned check.
 */
#include "startup/startup_runner.h"

#include <QDir>

#include <vector>

#include "net/scheduler.h"
#include "platform/business_clock.h"
#include "platform/data_folder.h"
#include "platform/prompter.h"
#include "platform/wait_window.h"
#include "startup/calendar_year.h"
#include "startup/client_listeners.h"
#include "startup/log.h"
#include "startup/main_window_view.h"
#include "startup/startup_context.h"
#include "startup/unattended.h"
#include "startup/window_position.h"
#include "text/day_serial.h"

namespace si::startup {

namespace {

// Line break between the lines of the date-guard questions.
const QString kCrLf = QStringLiteral("\r\n");

// One table step: the name looked up in StartupCalls, the slot handed over in StepArgs, and an
// optional table prefix.
struct StepRow {
  const char* name;
  int slot;
  const char* tablePrefix;  // followed by the trimmed SiteCode; nullptr: no table
};

// A wait-window caption and the steps run under it; a group without steps only sets the caption,
// which the next group replaces at once.
struct StepGroup {
  const char* caption;
  std::vector<StepRow> steps;
};

// The conversions and upgrades behind the wait window, in order. The connection arrays the original
// grows here are slot tables that grow on demand.
const std::vector<StepGroup>& StartupStepGroups() {
  // Function-local static: built on first call, then shared by every start-up;
  // FillMissingOutletTypes is the only row with slot 0.
  static const std::vector<StepGroup> groups = {
      {"Load NetWork...", {}},
      {"Converting ARCard...",
       {{"ConvertOutletARCardTables", 1, nullptr},
        {"AddGroupProductToARCard", 1, "DetailARCard"},
        {"AddGiroColumnsToARCard", 1, "DetailARCard"}}},
      {"Load NetWork 2...", {{"ConvertARSummaryToGroupProduct", 1, nullptr}}},
      {"Verifying files...",
       {{"ResetTempInvoiceTables", 1, nullptr},
        {"AddBonusValueToStagingDetail", 1, nullptr},
        {"AddDiscountColumnsToItemHPPRecord", 1, nullptr},
        {"AddCustTaxColumnsToStagingHeader", 1, nullptr},
        {"AddStatusToStagingHeader", 1, nullptr},
        {"AddContentToStagingDetail", 1, nullptr},
        {"AddGroupNamesToStagingDetail", 1, nullptr},
        {"AddRefTaxInvToStagingHeader", 1, nullptr},
        {"AddTaxInvoiceColumnsToARCard", 1, "DetailARCard"},
        {"AddOutletTypeToARSummary", 1, "ARSummaryOutlet"},
        {"AddSalesmanColumnsToARCard", 1, "DetailARCard"},
        {"FillMissingOutletTypes", 0, "ARSummaryOutlet"}}},
  };
  return groups;
}

QString Day(const QDate& date) {
  return text::DayMonthYearText(date);
}

// A day number that yields no date gives an invalid QDate rather than failing.
QDate DateOf(double serial) {
  return text::DateFromDayNumber(serial).value_or(QDate());
}

// Yes/No question with No preselected, so the default choice leads DateGuard to end the program.
platform::Prompt DateQuestion(const QString& text) {
  platform::Prompt prompt;
  prompt.text = text;
  prompt.icon = platform::Icon::Question;
  prompt.buttons = platform::Button::Yes | platform::Button::No;
  prompt.preselected = platform::Button::No;
  return prompt;
}

// Names for the listener warning; a value outside the three gives an empty string.
QString ListenerName(ClientListener which) {
  switch (which) {
    case ClientListener::Invoice:
      return QStringLiteral("invoice");
    case ClientListener::Transaction:
      return QStringLiteral("transaction");
    case ClientListener::Report:
      return QStringLiteral("report");
  }
  return {};
}

// Log wording per handshake outcome, empty for any value outside the four.
QString OutcomeText(HandshakeOutcome outcome) {
  switch (outcome) {
    case HandshakeOutcome::Done:
      return QStringLiteral("completed");
    case HandshakeOutcome::NoConnection:
      return QStringLiteral("failed: no connection to the server master, or no reply in time");
    case HandshakeOutcome::Refused:
      return QStringLiteral("refused by the server master");
    case HandshakeOutcome::ConnectFailed:
      return QStringLiteral("failed: the server master's address could not be used");
  }
  return {};
}

}  // namespace

// Log wording for each way a start-up ends; start() logs it after every run.
QString StartupEndText(StartupEnd end) {
  switch (end) {
    case StartupEnd::Completed:
      return QStringLiteral("completed");
    case StartupEnd::Refused:
      return QStringLiteral(
          "stopped: the server master refused this server; the client listeners stay closed");
    case StartupEnd::NoHandshake:
      return QStringLiteral("stopped: no handshake with the server master; the client listeners stay closed");
    case StartupEnd::NoCurrentWeek:
      return QStringLiteral("stopped: no current week is known; the client listeners stay closed");
    case StartupEnd::NoCalendar:
      return QStringLiteral("stopped: no closing calendar for the current year");
    case StartupEnd::ProgramEnded:
      return QStringLiteral("ended the program");
    case StartupEnd::HandshakeOnly:
      return QStringLiteral("refreshed with a new handshake");
    case StartupEnd::Abandoned:
      return QStringLiteral("abandoned: its window was closed while it waited");
  }
  return {};
}

// Only stores its references; nothing runs until requestLoad or requestRefresh.
StartupRunner::StartupRunner(StartupContext& ctx, StartupCalls& calls, ClientListeners& listeners,
                             MainWindowView& view, platform::WaitWindow& wait, net::Scheduler& scheduler,
                             net::OperationRegistry& registry, std::function<void(int)> endProgram)
    : ctx_(ctx),
      calls_(calls),
      listeners_(listeners),
      view_(view),
      wait_(wait),
      scheduler_(scheduler),
      registry_(registry),
      endProgram_(std::move(endProgram)) {}

// While a start-up runs, a load request becomes the pending refresh, not a second load.
void StartupRunner::requestLoad() {
  if (running_) {
    refreshPending_ = true;
    return;
  }
  start(Kind::Load);
}

// Requests made during a run collapse into one flag, so three clicks while running give one rerun.
void StartupRunner::requestRefresh() {
  if (running_) {
    refreshPending_ = true;
    return;
  }
  start(Kind::Refresh);
}

// Clearing the pending request keeps onEnd from starting anything; the running coroutine sees
// abandoned_ after its next await.
void StartupRunner::abandon() {
  abandoned_ = true;
  refreshPending_ = false;
}

void StartupRunner::start(Kind kind) {
  // Once abandoned, no start-up begins, including the pending one that onEnd would start.
  if (abandoned_) return;
  running_ = true;
  net::OpInfo info;
  info.what = QStringLiteral("start-up");
  info.onError = [](std::exception_ptr error) {
    qCCritical(lcStartup).noquote() << "the start-up ended by an error:" << net::Describe(error);
  };
  // Captures this, so the runner must outlive the spawned task; a pending request always restarts
  // as a Refresh.
  info.onEnd = [this] {
    running_ = false;
    if (refreshPending_) {
      refreshPending_ = false;
      start(Kind::Refresh);
    }
  };
  net::spawn(
      scheduler_, registry_,
      [this, kind]() -> QCoro::Task<> {
        const StartupEnd end = co_await run(kind);
        // Stored before onFinished runs, so lastEnd() already reports this end inside the
        // callback.
        lastEnd_ = end;
        qCInfo(lcStartup).noquote() << "start-up" << StartupEndText(end);
        if (onFinished) onFinished(end);
      },
      std::move(info));
}

QCoro::Task<StartupEnd> StartupRunner::run(Kind kind) {
  // A refresh with the invoice listener already listening only shakes hands again; otherwise it
  // marks a handshake pending so the full Load below performs one.
  if (kind == Kind::Refresh) {
    if (listeners_.isListening(ClientListener::Invoice)) {
      (void)co_await connect();
      co_return abandoned_ ? StartupEnd::Abandoned : StartupEnd::HandshakeOnly;
    }
    ctx_.flags.MasterHandshakePending = true;
  }
  const StartupEnd end = co_await Load();
  co_return end;
}

QCoro::Task<HandshakeOutcome> StartupRunner::connect() {
  // Starts as NoConnection, so without a connect call the handshake counts as failed.
  HandshakeOutcome outcome = HandshakeOutcome::NoConnection;
  if (calls_.connectToServerMaster) {
    outcome = co_await calls_.connectToServerMaster();
  } else {
    qCWarning(lcStartup) << "the server-master handshake is not available";
  }
  // Cleared whatever the outcome; only run's refresh path, CalendarCheck or the start-up procedure
  // set it again.
  ctx_.flags.MasterHandshakePending = false;
  if (outcome == HandshakeOutcome::Done) {
    qCInfo(lcStartup).noquote() << "server-master handshake" << OutcomeText(outcome);
  } else {
    qCWarning(lcStartup).noquote() << "server-master handshake" << OutcomeText(outcome);
  }
  co_return outcome;
}

// Looks a step up by name; an unregistered or empty entry is logged at debug level and skipped, so
// the start-up goes on without it.
void StartupRunner::runStep(const QString& name, const StepArgs& args) {
  const auto found = calls_.steps.find(name);
  if (found == calls_.steps.end() || !found->second) {
    qCDebug(lcStartup) << "start-up step" << name << "is not available";
    return;
  }
  found->second(args);
}

// Prefers the awaited form of a step; without one it falls back to the plain step of the same
// name, which may itself be absent.
QCoro::Task<void> StartupRunner::runAwaitedStep(const QString& name, const StepArgs& args) {
  const auto found = calls_.awaitedSteps.find(name);
  if (found == calls_.awaitedSteps.end() || !found->second) {
    runStep(name, args);
    co_return;
  }
  co_await found->second(args);
}

// True only when the info-center module is this process's own module and that module's mapped
// address equals the trimmed master-calendar address.
bool StartupRunner::ownInfoCenter() const {
  if (ctx_.settings.ModuleOfInfoCenter != kOwnInfoCenterModule) return false;
  return ctx_.moduleMap[kOwnInfoCenterModule].Address == ctx_.settings.MasterCalenderTCPIP.trimmed();
}

QCoro::Task<net::ListenerClosingLock::Hold> StartupRunner::ListenersLetGo() {
  // Without a lock the hold is empty and comes back at once; with one, the start-up waits until
  // other holders let go.
  if (!closingLock_) co_return net::ListenerClosingLock::Hold{};
  net::ListenerClosingLock::Hold hold = co_await closingLock_->acquire(QStringLiteral("the start-up"));
  co_return hold;
}

QCoro::Task<StartupEnd> StartupRunner::Load() {
  // The loop repeats the whole start-up after the date guard moved the date or a calendar was
  // saved; every other path returns.
  for (;;) {
    // The server master's listener is loaded anew below: not while a backup, a restore or an import
    // holds the listeners closed.
    net::ListenerClosingLock::Hold loading = co_await ListenersLetGo();
    // Checked right after the wait, before anything touches the window.
    if (abandoned_) co_return StartupEnd::Abandoned;
    const QString folder = ctx_.programFolder();
    view_.loadPictures(QDir(folder).filePath(QStringLiteral("LsPic.G7i")),
                       QDir(folder).filePath(QStringLiteral("LLPic.G7i")));
    platform::MakeDataFolder(folder, QStringLiteral("Support"));
    // The inventory server's database opens anew at the next request that needs it.
    runStep(QStringLiteral("CloseInventoryServerDatabase"), StepArgs{});

    StepArgs main;
    // The main file's index step gets only its path; slot and table keep their defaults.
    main.path = QDir(folder).filePath(QStringLiteral("MainSI"));
    runStep(QStringLiteral("AddMissingIndexesToMainFile"), main);

    view_.setVersionCaption(QStringLiteral("Version : ") + ctx_.identity.VersionText());
    ctx_.flags.ExitSkipFlag = false;
    wait_.unload();
    view_.setAutoStartEnabled(ctx_.identity.AutoStartTakesEffect);

    // Without the server-master service, the working date becomes the clock's today, so the date
    // guard compares against that.
    if (calls_.reloadServerMaster) {
      calls_.reloadServerMaster();
    } else {
      qCWarning(lcStartup) << "the server-master service is not available";
      ctx_.workingDate = ctx_.clock.today();
    }
    // Let go before the handshake; the listeners open later under a second hold.
    loading.release();
    (void)ReadClosingStatus(ctx_);

    // This process's own master refuses a year without a calendar: the calendar check below lets the
    // operator make one, and its Save-Exit runs the start-up again.
    bool refusedByOwnMaster = false;
    if (ctx_.flags.MasterHandshakePending) {
      if (calls_.beforeHandshake) calls_.beforeHandshake();
      const HandshakeOutcome outcome = co_await connect();
      if (abandoned_) co_return StartupEnd::Abandoned;
      if (outcome == HandshakeOutcome::Refused) {
        // A refusal ends the start-up unless this process is its own info center and a calendar
        // window exists, so the calendar check can still run.
        if (!ownInfoCenter() || !calls_.showCalendarWindow) co_return StartupEnd::Refused;
        refusedByOwnMaster = true;
      }
      // Without a handshake no current week was handed over: the start-up stops as without one.
      if (outcome != HandshakeOutcome::Done && !refusedByOwnMaster) {
        // Closing the invoice listener makes the next refresh take the full start-up path, since
        // run tests that listener.
        listeners_.close(ClientListener::Invoice);
        co_return StartupEnd::NoHandshake;
      }
    }

    // The date guard and the calendar check run only for this process's own info center.
    if (ownInfoCenter()) {
      const std::optional<bool> guard = co_await DateGuard();
      if (abandoned_) co_return StartupEnd::Abandoned;
      // A guard answer either ends the program (false) or restarts the loop with the moved date
      // (true); nullopt goes on to the calendar.
      if (guard) {
        if (!*guard) co_return StartupEnd::ProgramEnded;
        continue;
      }
      const std::optional<StartupEnd> calendar = co_await CalendarCheck();
      if (abandoned_) co_return StartupEnd::Abandoned;
      if (calendar) co_return *calendar;
      // CalendarCheck also sets 1 for a calendar that already exists, but only a save sets the
      // handshake pending too, so this pair restarts only after a save.
      if (ctx_.flags.CalendarDialogResult == 1 && ctx_.flags.MasterHandshakePending) {
        // A calendar was just saved: the start-up runs again with the server master listening anew.
        refreshPending_ = false;
        continue;
      }
    }
    // Refused although the year has a calendar: the refusal stands.
    if (refusedByOwnMaster) co_return StartupEnd::Refused;

    // After the handshake, which copies the calendar tables into the summary file as copies without
    // indexes (on a first start into the summary file it has just made).
    StepArgs summary;
    // The summary file lies in the SvrSI folder under the program folder.
    summary.path = QDir(folder).filePath(QStringLiteral("SvrSI/SvrSumSI"));
    runStep(QStringLiteral("AddMissingIndexesToSummaryFile"), summary);

    RestoreScreenPosition(ctx_, view_);
    if (calls_.loadCurrentDateParameter) {
      calls_.loadCurrentDateParameter();
    } else {
      qCWarning(lcStartup) << "the current-date parameter is not available";
    }

    // Either period value at zero means no current week: the invoice listener closes and no
    // listener opens.
    if (ctx_.period.LocalPeriodMonth == 0 || ctx_.period.LocalPeriodWeek == 0) {
      listeners_.close(ClientListener::Invoice);
      co_return StartupEnd::NoCurrentWeek;
    }

    // The handshake may end while such an operation holds the listeners closed: they open once it lets go.
    net::ListenerClosingLock::Hold opening = co_await ListenersLetGo();
    if (abandoned_) co_return StartupEnd::Abandoned;
    // Opened while the hold is kept, then let go at once.
    OpenClientListeners();
    opening.release();

    wait_.show();
    // Groups and steps run in table order. A step's table is its prefix plus the trimmed SiteCode:
    // for example, DetailARCard with SiteCode 01 gives DetailARCard01.
    for (const StepGroup& group : StartupStepGroups()) {
      wait_.setCaption(QLatin1String(group.caption));
      for (const StepRow& row : group.steps) {
        StepArgs args;
        args.slot = row.slot;
        if (row.tablePrefix) args.table = QLatin1String(row.tablePrefix) + ctx_.siteSuffix();
        co_await runAwaitedStep(QLatin1String(row.name), args);
        if (abandoned_) co_return StartupEnd::Abandoned;
      }
    }

    (void)co_await connect();
    if (abandoned_) co_return StartupEnd::Abandoned;
    // Reached after the closing handshake, whose outcome does not change the Completed end.
    wait_.unload();
    co_return StartupEnd::Completed;
  }
}

// Asks to move the working day when it lies more than one day past closingDateEnd (the move is to
// the day after that end). Otherwise, when it lies before reportDateStart, it asks to move to
// reportDateStart.
QCoro::Task<std::optional<bool>> StartupRunner::DateGuard() {
  const database::ClosingStatus& closing = ctx_.closing;
  const QDate working = ctx_.workingDay();
  const QDate closingEnd = DateOf(closing.closingDateEnd);
  const QDate reportStart = DateOf(closing.reportDateStart);
  QDate moveTo;
  platform::Prompt question;
  // A zero milestone means nothing was ever read: there is nothing to compare with.
  if (closing.noClosingStatusRow == 0 && closing.closingDateEnd != 0 && closingEnd.addDays(1) < working) {
    question = DateQuestion(
        QStringLiteral("Next Closing-Date as Milestone is ") + Day(closingEnd) + QStringLiteral(",") + kCrLf +
        QStringLiteral("and your Computer-Date is ") + Day(working) + QStringLiteral(".") + kCrLf +
        QStringLiteral("You must 'CLOSE' it first to continue.") + kCrLf + kCrLf +
        QStringLiteral("Do you want to 'CLOSE' and 'adjust' your Computer-Date ?") + kCrLf + kCrLf +
        QStringLiteral("Select 'Yes' to 'CLOSE' and 'adjust' your Computer-Date, or ") + kCrLf +
        QStringLiteral("       ' No' to terminate QOV-System."));
    // Example: a closing end of 31 Jan with a working day of 3 Feb asks, since 1 Feb < 3 Feb, and
    // moves to 1 Feb; a working day of 1 Feb asks nothing.
    moveTo = closingEnd.addDays(1);
  } else if (closing.reportDateStart != 0 && working < reportStart) {
    // Reached only when the first test does not ask; this text shows the clock's today, not the
    // working day.
    question = DateQuestion(QStringLiteral("Last Closing-Date was ") + Day(reportStart.addDays(-1)) + kCrLf +
                            QStringLiteral("Your Computer-Date is ") + Day(ctx_.clock.today()) + kCrLf +
                            kCrLf + QStringLiteral("Select 'Yes' to adjust computer-date to ") +
                            Day(reportStart) + QStringLiteral(" or ") + kCrLf +
                            QStringLiteral("       ' No' to terminate QOV-System."));
    moveTo = reportStart;
  } else {
    // No milestone applies: nothing is asked and the start-up goes on.
    co_return std::nullopt;
  }
  const platform::Button answer = co_await ctx_.prompter.ask(question);
  // Any answer but Yes ends the program with exit code 0 and returns false.
  if (answer != platform::Button::Yes) {
    qCWarning(lcStartup) << "the computer date was not adjusted: the program ends";
    endProgram_(0);
    co_return false;
  }
  // Moves the business clock; Load's loop then starts over, so every later step sees the new date.
  ctx_.clock.setDate(moveTo);
  qCInfo(lcStartup) << "the computer date is now" << moveTo.toString(Qt::ISODate)
                    << "- the start-up runs again";
  co_return true;
}

QCoro::Task<std::optional<StartupEnd>> StartupRunner::CalendarCheck() {
  // Looks for a calendar of the working day's year in the main file and closes the main file
  // either way.
  const int year = CalendarYear(ctx_.workingDay());
  auto db = ctx_.openers.OpenMainFile();
  // A main file that fails to open counts as having no calendar.
  const bool present = db.ok() && HasCalendar(*db, year);
  ctx_.openers.MainFileDb().close();
  if (present) {
    ctx_.flags.CalendarDialogResult = 1;
    co_return std::nullopt;
  }
  ctx_.flags.CalendarDialogResult = 0;
  // Without a calendar, the listeners stop and the window shows before the calendar window is
  // offered.
  listeners_.stopListening();
  view_.showWindow();
  if (!calls_.showCalendarWindow) {
    qCWarning(lcStartup) << "there is no closing calendar for" << year
                         << "and no calendar window to make one (start with --default-calendar)";
    co_return StartupEnd::NoCalendar;
  }
  co_await calls_.showCalendarWindow();
  // The calendar window leaves its answer in CalendarDialogResult: 5 ends the program, 1 goes on,
  // and anything else stops with NoCalendar.
  if (ctx_.flags.CalendarDialogResult == 5) {
    endProgram_(0);
    co_return StartupEnd::ProgramEnded;
  }
  if (ctx_.flags.CalendarDialogResult != 1) co_return StartupEnd::NoCalendar;
  // Marks a handshake pending, so Load reruns the whole start-up with a new handshake.
  ctx_.flags.MasterHandshakePending = true;
  co_return std::nullopt;
}

// Tries each of the three listeners in turn; a failure is logged and shown as a notice, and the
// later listeners are still tried.
void StartupRunner::OpenClientListeners() {
  for (const ClientListener which :
       {ClientListener::Invoice, ClientListener::Transaction, ClientListener::Report}) {
    if (listeners_.listen(which)) continue;
    const QString text = QStringLiteral("The ") + ListenerName(which) +
                         QStringLiteral(" listener cannot listen on port ") +
                         QString::number(listeners_.port(which)) + QStringLiteral("; it keeps trying.");
    qCWarning(lcStartup).noquote() << text;
    platform::Prompt prompt;
    prompt.text = text;
    prompt.icon = platform::Icon::Warning;
    ctx_.prompter.notify(prompt);
  }
}

}  // namespace si::startup
