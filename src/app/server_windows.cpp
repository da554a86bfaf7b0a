// The windows and menus wired to the process: the login panel, the main window with its start-up
// runner, and the windows its menus open (auto start, calendar, GL audit and accounts, AR import,
// backup and restore, tips of the day, consolidation import).
#include "app/server_context.h"

#include "app/log.h"
#include "app/port_offset.h"
#include "calendar/calendar_window_logic.h"
#include "calendar/ui/calender_session.h"
#include "dispatch/ar_binding.h"
#include "gl/audit_window_logic.h"
#include "gl/events_pass.h"
#include "gl/gl_account_setting.h"
#include "gl/ui/audit_window.h"
#include "gl/ui/gl_account_window.h"
#include "platform/ui/dialog_finished.h"
#include "startup/auto_start.h"
#include "startup/ui/auto_start_window.h"
#include "startup/ui/password_form.h"
#include "startup/ui/password_panel.h"
#include "startup/ui/server_si_window.h"
#include "tools/backup_window_logic.h"
#include "tools/import_window_logic.h"
#include "tools/restore_list.h"
#include "tools/ui/backup_restore_window.h"
#include "tools/ui/import_window.h"
#include "tools/ui/tips_windows.h"

namespace si::app {

namespace {

// The options a session start repeats so that the server comes up as this one: its identity and ports.
QStringList StartOptions(const Options& options) {
  // Empty values and a zero offset are left out. For example, station S1 with offset 10 gives
  // --station S1 --port-offset 10.
  QStringList start;
  if (!options.station.isEmpty()) start << QStringLiteral("--station") << options.station;
  if (!options.siteCode.isEmpty()) start << QStringLiteral("--site-code") << options.siteCode;
  if (options.portOffset != 0) start << QStringLiteral("--port-offset") << QString::number(options.portOffset);
  return start;
}

}  // namespace

void ServerContext::showLoginPanel() {
  // An existing panel is reused: it is reloaded, laid out again and shown, and no second panel or
  // connection is made.
  if (passwordPanel_) {
    loginPanel_->Load();
    passwordPanel_->applyLayout();
    passwordPanel_->show();
    return;
  }
  auto* panel = new startup::ui::PasswordPanel(*loginPanel_, launcher_, options_.programFolder);
  panel->setAttribute(Qt::WA_DeleteOnClose);
  passwordPanel_ = panel;
  // The widget password asker is reparented onto the panel, so its dialogs belong to the current
  // top window.
  if (auto* asker = dynamic_cast<startup::ui::WidgetPasswordAsker*>(asker_.get())) asker->setParent(panel);
  QObject::connect(panel, &startup::ui::PasswordPanel::exitRequested, panel, [this] { endProgram(0); });
  // The wait window shows before the panel hides, and the panel is closed, and so deleted, only
  // after the main window is open.
  QObject::connect(panel, &startup::ui::PasswordPanel::loggedIn, panel, [this] {
    waitWindow_->show();
    if (passwordPanel_) passwordPanel_->hide();
    openMainWindow();
    if (passwordPanel_) passwordPanel_->close();
  });
  panel->show();
}

void ServerContext::openMainWindow() {
  // A start-up suspended in a wait resumes later: its runner lives on, abandoned, until it stops.
  std::erase_if(abandonedRunners_, [](const auto& runner) { return !runner->running(); });
  if (runner_ && runner_->running()) {
    runner_->abandon();
    abandonedRunners_.push_back(std::move(runner_));
  }
  // The runner and the main logic are cleared even when the runner was idle, because new ones are
  // always built below.
  runner_.reset();
  mainLogic_.reset();
  startup::MainWindowView* view = nullptr;
  // A headless run gets a HeadlessMainView and sets neither the menu windows nor the calendar
  // call.
  if (options_.headless) {
    headlessView_ = std::make_unique<startup::HeadlessMainView>();
    view = headlessView_.get();
  } else {
    auto* window = new startup::ui::ServerSIWindow(counters_, launcher_,
                                                   [this] { return master_->clientCountCaption(); });
    window->setAttribute(Qt::WA_DeleteOnClose);
    mainWindow_ = window;
    view = window;
    if (auto* asker = dynamic_cast<startup::ui::WidgetPasswordAsker*>(asker_.get())) asker->setParent(window);
    // Each menu dialog deletes itself on close. Those returning a task finish when their dialog
    // finishes.
    menuWindows_.autoStart = [this]() -> QCoro::Task<void> {
      startup::AutoStart logic(registry_, identity_.programFilePath, options_.programFolder,
                               startup::AutoStart::DefaultAutostartFolder(), StartOptions(options_));
      auto* dialog =
          new startup::ui::AutoStartSettingWindow(logic, *prompter_, launcher_, mainWindow_.data());
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      co_await platform::ui::DialogFinished(dialog);
    };
    menuWindows_.calendar = [this]() -> QCoro::Task<void> { co_await showCalendarWindow(false); };
    menuWindows_.compareSLvsGL = [this] { showAuditWindow(); };
    menuWindows_.generalLedger = [this] { showGLAccountWindow(); };
    menuWindows_.importARData = [this]() -> QCoro::Task<void> { co_await showImportWindow(); };
    menuWindows_.backupAndRestore = [this]() -> QCoro::Task<bool> { co_return co_await showBackupWindow(); };
    menuWindows_.wordsMaintenance = [this] { showWordsWindow(); };
    menuWindows_.importConsolidation = [this] {
      auto* window =
          new tools::ui::ConsolidationWindow(options_.programFolder, *prompter_, mainWindow_.data());
      window->setAttribute(Qt::WA_DeleteOnClose);
      window->show();
    };
    calls_.showCalendarWindow = [this]() -> QCoro::Task<void> { co_await showCalendarWindow(true); };
  }
  // The runner ends the process through endProgram. When it finishes it re-syncs the service
  // identity, and it shares the closing lock with the main logic.
  runner_ = std::make_unique<startup::StartupRunner>(*startup_, calls_, *listeners_, *view, *waitWindow_,
                                                     scheduler_, operations_,
                                                     [this](int code) { endProgram(code); });
  runner_->onFinished = [this](startup::StartupEnd) { syncServiceIdentity(); };
  runner_->setClosingLock(&closingLock_);
  startup::ExitHooks hooks;
  hooks.showLoginPanel = [this] { showLoginPanel(); };
  hooks.endProgram = [this](int code) { endProgram(code); };
  mainLogic_ = std::make_unique<startup::MainWindowLogic>(*startup_, *runner_, *listeners_, *view, *asker_,
                                                          menuWindows_, std::move(hooks));
  mainLogic_->setClosingLock(&closingLock_);
  if (mainWindow_) {
    mainWindow_->setLogic(mainLogic_.get());
    mainWindow_->show();
  }
  // The start-up load is requested only after the runner, the logic and the window are all wired.
  runner_->requestLoad();
}

std::function<void(const QString&, std::function<QCoro::Task<>()>)> ServerContext::windowLauncher() {
  // Windows start named commands through launcher_, which this lambda wraps.
  return [this](const QString& what, std::function<QCoro::Task<>()> command) {
    launcher_.launch(what, std::move(command));
  };
}

QCoro::Task<void> ServerContext::showImportWindow() {
  ar::ARContext arContext = dispatch::MakeImportARContext(*protocol_, *openers_, period_, workingDate_,
                                                          identity_.SiteCode, identity_.ComputerName);
  tools::ImportLinks links{*netEnv_, moduleMap_, *prompter_, arContext, identity_.ComputerName};
  // Every port the import uses is shifted by the same offset.
  links.lookupPort = WithOffset(net::kCallCyclePort, options_.portOffset);
  links.callCyclePort = WithOffset(tools::kCallCycleARDirectPort, options_.portOffset);
  links.glPort = WithOffset(tools::kGLServerPort, options_.portOffset);
  using startup::ClientListener;
  static constexpr ClientListener kClientListeners[] = {ClientListener::Report, ClientListener::Invoice,
                                                        ClientListener::Transaction};
  // Closing and reopening both run in the order Report, Invoice, Transaction. The listen results
  // are ignored.
  tools::ImportListeners clientListeners{[this] {
                                           for (ClientListener which : kClientListeners)
                                             listeners_->close(which);
                                         },
                                         [this] {
                                           for (ClientListener which : kClientListeners)
                                             (void)listeners_->listen(which);
                                         }};
  // No backup, restore or support-file move while the client listeners are stopped here.
  net::ListenerClosingLock::Hold hold = co_await closingLock_.acquire(QStringLiteral("AR import"));
  // The hold stays in scope until the coroutine returns, so the lock covers the window's whole
  // life.
  tools::ImportWindowLogic logic(links, clientListeners);
  auto* window = new tools::ui::ImportWindow(logic, windowLauncher(), mainWindow_.data());
  window->setAttribute(Qt::WA_DeleteOnClose);
  (void)co_await platform::ui::DialogFinished(window);
}

QCoro::Task<bool> ServerContext::showBackupWindow() {
  // The period code is empty when PeriodCode yields nothing.
  const tools::BackupPlace place{options_.programFolder, identity_.SiteCode,
                                 database::PeriodCode(period_).value_or(QString())};
  tools::BackupWindowLogic logic(place, *prompter_, [this] { return clock_.now(); });
  logic.closeDatabases = [this] { closeAllDatabases(); };
  auto* window = new tools::ui::BackupRestoreWindow(logic, windowLauncher(), mainWindow_.data());
  window->setAttribute(Qt::WA_DeleteOnClose);
  (void)co_await platform::ui::DialogFinished(window);
  // A list left in a pre-restore folder is a restore whose files only the next start can settle.
  co_return tools::RestoreListsLeft(options_.programFolder).isEmpty();
}

void ServerContext::showWordsWindow() {
  // The logic is loaded before any window exists. On failure the error is logged and nothing is
  // shown.
  auto logic = std::make_shared<tools::WordsMaintenance>(*protocol_, *prompter_, workingDate_);
  if (const dao::Status loaded = logic->Load(); !loaded) {
    qCWarning(lcApp) << "the tips file does not open:" << loaded.error().description;
    return;
  }
  auto* window = new tools::ui::WordsMaintenanceWindow(
      *logic,
      [this] {
        (void)tools::ui::TipsOfTheDayWindow::Open(*protocol_, *prompter_, clock_.now().date(),
                                                  identity_.VersionText(), mainWindow_.data());
      },
      mainWindow_.data());
  window->setAttribute(Qt::WA_DeleteOnClose);
  // The logic lives as long as its window.
  QObject::connect(window, &QObject::destroyed, [logic] {});
  window->show();
}

QCoro::Task<void> ServerContext::showCalendarWindow(bool fromStartup) {
  calendar::CalendarWindowContext ctx{*protocol_,
                                      *prompter_,
                                      workingDay_,
                                      period_,
                                      protocol_->passwords().stealthOpenDataBase,
                                      [this] { flags_.ForceRecalculation = true; },
                                      Qt::Sunday};
  ctx.settings = &settings_;
  // The window counts as a first installation only when the flag equals exactly 1. Its
  // recalculation callback sets ForceRecalculation, which the period upgrade hook reads.
  ctx.firstInstallation = flags_.FirstInstallationMode == 1;
  ctx.env = netEnv_.get();
  ctx.portOffset = options_.portOffset;
  calendar::ui::CalenderCaller caller;
  // fromStartup is true only for the call made by the start-up, and false for the menu entry.
  caller.startup = fromStartup;
  caller.dialogResult = &flags_.CalendarDialogResult;
  caller.saved = [this] {
    if (master_) master_->settingsChanged();
    // The server takes the saved calendar: a new handshake, or the start-up again when it waits.
    if (runner_) runner_->requestRefresh();
  };
  (void)co_await calendar::ui::RunCalenderWindow(
      std::move(ctx), std::move(caller), windowLauncher(), mainWindow_.data());
}

void ServerContext::showAuditWindow() {
  // The audit logic lets pending events run through gl::LetEventsRun when it calls this function.
  gl::AuditWindowContext ctx{*protocol_, registry_, *prompter_, workingDay_, period_, [] { return gl::LetEventsRun(); }};
  auto logic = std::make_shared<gl::AuditWindowLogic>(std::move(ctx));
  auto* window = new gl::ui::AuditWindow(std::move(logic), windowLauncher(), mainWindow_.data());
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

void ServerContext::showGLAccountWindow() {
  auto logic = std::make_shared<gl::GLAccountSettingLogic>(*protocol_, *prompter_, workingDay_);
  // Any load result other than Loaded closes the logic and shows no window.
  if (logic->OpenGLAccountSetting() != gl::GLAccountLoad::Loaded) {
    logic->close();
    return;
  }
  auto* window = new gl::ui::GLAccountWindow(std::move(logic), mainWindow_.data());
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

}  // namespace si::app
