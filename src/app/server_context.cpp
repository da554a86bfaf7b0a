// The process's own life: the values and the database layer built in order, the way in after the
// startup procedure (login panel, unattended installation or login, main window), and the orderly and
// fatal ends. The wiring of the subsystems is split by area: server_network.cpp (connection core and
// command tables), server_startup_calls.cpp (the start-up's calls), server_windows.cpp (windows, menus).
#include "app/server_context.h"

#include <QCoreApplication>

#include "app/log.h"
#include "calendar/calendar_tables.h"
#include "platform/ui/multi_message.h"
#include "schema/file_copy.h"
#include "schema/layout_upgrades.h"
#include "startup/startup_procedure.h"
#include "startup/ui/password_form.h"
#include "startup/ui/password_panel.h"
#include "startup/ui/server_si_window.h"
#include "startup/unattended.h"

namespace si::app {

// Members are built in declaration order. So registry_ and systemLibrary_ read options_ after it
// is moved in, systemLibrary_ gets a probe over the already built engine_, and launcher_ gets the
// scheduler_ and operations_ declared before it.
ServerContext::ServerContext(Options options, std::unique_ptr<platform::Prompter> prompter,
                             QString computerName, QString programFilePath)
    : options_(std::move(options)),
      prompter_(std::move(prompter)),
      registry_(options_.programFolder),
      systemLibrary_(options_.programFolder, options_.siteCode, database::MakeFormatProbe(engine_)),
      launcher_(scheduler_, operations_) {
  // Only a --clock start sets the business clock; otherwise it keeps its own start.
  if (options_.clock) clock_.setDateTime(*options_.clock);
  identity_.IsWindowsNT = true;
  identity_.ComputerName = std::move(computerName);
  identity_.programFilePath = std::move(programFilePath);
  // Initialize must run before SiteCode is read, and that site code then feeds the open protocol
  // built just below.
  systemLibrary_.Initialize();
  identity_.SiteCode = systemLibrary_.SiteCode();
  protocol_ = std::make_unique<database::OpenProtocol>(engine_, systemLibrary_, *prompter_, passwords_,
                                                       options_.programFolder, identity_.SiteCode);
  // Built in dependency order: the openers need the protocol, and the layout upgrades and the
  // inventory link need the openers.
  openers_ = std::make_unique<database::FileOpeners>(*protocol_, period_);
  schema::SetLayoutUpgrades(openers_->layouts());
  inventory_ = std::make_unique<database::InventoryLink>(*protocol_, *openers_, registry_);
  // The start-up's shared state is gathered from members already built above, so the protocol and
  // the openers must exist before this line.
  startup_ = std::make_unique<startup::StartupContext>(
      startup::StartupContext{*prompter_, registry_, clock_, *protocol_, *openers_, period_, closing_,
                              workingDay_, moduleMap_, settings_, identity_, flags_});
  if (options_.headless) {
    waitWindow_ = std::make_unique<platform::LoggingWaitWindow>();
  } else {
    waitWindow_ = std::make_unique<platform::ui::MultiMessage>();
  }
  // The network and start-up call wiring come last, once every object they may refer to exists.
  wireNet();
  wireStartupCalls();
}

ServerContext::~ServerContext() {
  // The server master is unloaded before anything else is torn down. The runner is reset before
  // the main-window logic.
  master_->Unload();
  runner_.reset();
  mainLogic_.reset();
  // Deleting through a QPointer that Qt has already nulled deletes nothing, so a window destroyed
  // earlier is not freed twice.
  delete mainWindow_.data();
  delete passwordPanel_.data();
}

void ServerContext::closeAllDatabases() {
  // The highest layer closes first: the inventory link, then the openers, the engine and the
  // protocol's pool.
  inventory_->Close();
  openers_->CloseAll();
  engine_.closeAll();
  protocol_->pool().reset();
}

void ServerContext::closeBeforeFatalStop() {
  // Stops the listeners and closes the databases only; ending the process is left to the caller of
  // the fatal stop.
  qCCritical(lcApp) << "fatal stop: closing the listeners and the databases";
  listenerSet_.StopListening();
  closeAllDatabases();
}

void ServerContext::endProgram(int exitCode) {
  // ending_ makes a second call, such as a termination signal during an orderly end, do nothing,
  // so exit is asked for once.
  if (ending_) return;
  ending_ = true;
  qCInfo(lcApp) << "the server ends";
  listenerSet_.CloseAllConnectionAndFiles();
  // exit only makes the running event loop return exitCode; main then returns that value from
  // exec.
  QCoreApplication::exit(exitCode);
}

bool ServerContext::runUnattendedInstallation(const QString& password) {
  // An empty password is refused as well as a long one. With a maximum of N, lengths 1 to N pass.
  if (password.isEmpty() || password.size() > startup::kMaxConnectionPasswordLength) {
    qCCritical(lcApp) << "--install-server needs a password of 1 to" << startup::kMaxConnectionPasswordLength
                      << "characters";
    return false;
  }
  QString reason;
  // The server installation comes before the own info-center. A failure at either step ends the
  // start with its reason logged.
  if (!loginPanel_->InstallServer(password, &reason)) {
    qCCritical(lcApp).noquote() << "the installation as server failed:" << reason;
    return false;
  }
  if (dao::Status own = startup::MakeOwnInfoCenter(*startup_, password); !own.ok()) {
    qCCritical(lcApp).noquote() << "the installation as own info-center failed:" << own.error().description;
    return false;
  }
  qCInfo(lcApp) << "installed as server, its own info-center on" << startup::kLoopbackAddress;
  return true;
}

bool ServerContext::headlessLogin(const QString& password) {
  if (dao::Status logged = loginPanel_->LoginWith(password); !logged.ok()) {
    qCCritical(lcApp).noquote() << "login refused:" << logged.error().description;
    return false;
  }
  return true;
}

bool ServerContext::start() {
  if (options_.headless) {
    // Only a display can ask for a password; a headless start falls back to NoWindowAsker below.
    asker_.reset();
  } else {
    asker_ = std::make_unique<startup::ui::WidgetPasswordAsker>(*prompter_, settings_.PasswordWorksheet);
  }
  struct NoWindowAsker : startup::PasswordAsker {
    QCoro::Task<startup::PasswordEntry> ask(startup::PasswordRequest) override {
      // Answers every request at once with an empty password and true, asking no one.
      co_return startup::PasswordEntry{QString(), true};
    }
  };
  if (!asker_) asker_ = std::make_unique<NoWindowAsker>();
  // Maps each path back to its file: the main SI path gives MainSI, and any other path gives
  // SvrSumSI. The copy's result is discarded.
  const startup::CalendarCopy copy = [this](const QString& source, const QString& destination) {
    const auto file = [this](const QString& path) {
      return path == protocol_->PathOf(database::FileOpeners::MainSI()) ? database::FileOpeners::MainSI()
                                                                        : database::FileOpeners::SvrSumSI();
    };
    (void)calendar::CopyCalendarTables(*protocol_, file(source), file(destination));
  };
  // The login panel takes the asker chosen above, so asker_ must be set before this line.
  loginPanel_ = std::make_unique<startup::LoginPanel>(*startup_, *asker_, copy);
  startup::StartupRoute route = startup::RunStartupProcedure(
      *startup_, *loginPanel_, QStringLiteral(SI_VERSION_TEXT),
      [this](const QString& path, const QString& oldPassword, const QString& newPassword, int fileMode) {
        schema::ConvertDatabaseToCurrentFormat(*protocol_, *waitWindow_, path, oldPassword, newPassword, fileMode);
      },
      copy);
  // Runs after the start-up procedure and before any route is taken.
  syncServiceIdentity();

  // Installation applies only while no role is set. For example, headless with a role already set
  // and --install-server given, the branch below logs in with that password instead.
  if (options_.installPassword && settings_.ComputerSetupCalender == startup::kRoleNotSet) {
    if (!runUnattendedInstallation(*options_.installPassword)) return false;
    route = startup::StartupRoute::OpenMainWindow;
  } else if (route == startup::StartupRoute::ShowLoginPanel && options_.headless) {
    if (!options_.installPassword) {
      qCCritical(lcApp)
          << "the login panel needs an operator; without a display start with --install-server PASSWORD"
          << (settings_.ComputerSetupCalender == startup::kRoleNotSet ? "to install the server"
                                                                      : "to log in");
      return false;
    }
    if (!headlessLogin(*options_.installPassword)) return false;
    route = startup::StartupRoute::OpenMainWindow;
  }

  // Only a start still routed to the login panel shows it; every other route, including those set
  // just above, opens the main window.
  if (route == startup::StartupRoute::ShowLoginPanel) {
    showLoginPanel();
  } else {
    openMainWindow();
  }
  return true;
}

}  // namespace si::app
