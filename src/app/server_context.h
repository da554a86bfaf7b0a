#pragma once

#include <QDate>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

#include "app/command_line.h"
#include "app/server_listeners.h"
#include "calendar/server_master.h"
#include "calendar/support_move.h"
#include "dao/engine.h"
#include "database/current_period.h"
#include "database/inventory_link.h"
#include "database/layouts/closing_status.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "database/password_state.h"
#include "dispatch/command_tables.h"
#include "dispatch/handshake.h"
#include "integrity/integrity_context.h"
#include "invoice/invoice_context.h"
#include "net/family_service.h"
#include "net/listener_closing_lock.h"
#include "net/listener_set.h"
#include "net/module_map.h"
#include "net/net_env.h"
#include "database/group_commit.h"
#include "net/scheduler.h"
#include "net/service_identity.h"
#include "platform/business_clock.h"
#include "platform/prompter.h"
#include "platform/settings_store.h"
#include "platform/system_library.h"
#include "platform/timer_service.h"
#include "platform/wait_window.h"
#include "reports/report_context.h"
#include "startup/client_listeners.h"
#include "startup/command_launcher.h"
#include "startup/login.h"
#include "startup/main_window_logic.h"
#include "startup/main_window_view.h"
#include "startup/process_values.h"
#include "startup/startup_calls.h"
#include "startup/startup_context.h"
#include "startup/startup_runner.h"

namespace si::startup::ui {
class PasswordPanel;
class ServerSIWindow;
class WidgetPasswordAsker;
}  // namespace si::startup::ui

namespace si::app {

// Everything the process keeps: the values the start-up, the login and the main window call
// process-wide, the database layer, the connection core with its three listeners, and the wiring of the
// subsystems into the start-up's call points.
class ServerContext {
 public:
  // The system library runs here (it hands out the SiteCode), and the database layer is built on it.
  ServerContext(Options options, std::unique_ptr<platform::Prompter> prompter, QString computerName,
                QString programFilePath);
  ~ServerContext();
  ServerContext(const ServerContext&) = delete;
  ServerContext& operator=(const ServerContext&) = delete;

  // The startup procedure from the VersionField on; then the login panel, the unattended installation or
  // the main window. The event loop runs afterwards; false when the process must end at once.
  bool start();
  // The orderly end: listeners and databases closed, then the event loop ends with exitCode.
  void endProgram(int exitCode);
  // What a fatal stop does before the process ends: no listener left open, every database closed.
  void closeBeforeFatalStop();

  startup::StartupContext& startupContext() { return *startup_; }

 private:
  void wireNet();
  void closeAllDatabases();
  void wireStartupCalls();
  void reloadServerMaster();
  void syncServiceIdentity();
  void syncWorkingDate();
  void openMainWindow();
  // The calendar window, modal over the main window; fromStartup: the start-up waits for it.
  QCoro::Task<void> showCalendarWindow(bool fromStartup);
  // The GL audit and the GL account codes, modeless over the main window.
  void showAuditWindow();
  void showGLAccountWindow();
  // Runs an operator command of a window as a coroutine of its own.
  std::function<void(const QString&, std::function<QCoro::Task<>()>)> windowLauncher();
  // The AR import window, modal; the client listeners are stopped while it is open.
  QCoro::Task<void> showImportWindow();
  // The backup and restore window, modal; every listener and database is closed meanwhile.
  // True when the files are whole afterwards, so that the listeners may open again.
  QCoro::Task<bool> showBackupWindow();
  // The words maintenance window of the tips of the day, modeless.
  void showWordsWindow();
  void showLoginPanel();
  bool runUnattendedInstallation(const QString& password);
  bool headlessLogin(const QString& password);

  Options options_;
  std::unique_ptr<platform::Prompter> prompter_;
  platform::BusinessClock clock_;
  platform::SettingsStore registry_;
  dao::Engine engine_;
  platform::SystemLibrary systemLibrary_;
  database::PasswordState passwords_;
  std::unique_ptr<database::OpenProtocol> protocol_;
  database::CurrentPeriod period_;
  // The WorkingDate: the server master keeps it as a date, the invoice intake as a day serial; the
  // serial follows the date after every load of the server master and every handshake.
  QDate workingDay_;
  double workingDate_ = 0;
  std::unique_ptr<database::FileOpeners> openers_;
  std::unique_ptr<database::InventoryLink> inventory_;
  database::ClosingStatus closing_;
  net::ModuleMap moduleMap_;
  startup::ServerSettings settings_;
  startup::StationIdentity identity_;
  startup::StartupFlags flags_;
  std::unique_ptr<startup::StartupContext> startup_;

  net::Scheduler scheduler_;
  net::OperationRegistry operations_;
  platform::QtTimerService timers_;
  net::ServiceIdentity serviceIdentity_;
  net::Counters counters_;
  std::unique_ptr<net::NetEnv> netEnv_;
  net::ListenerSet listenerSet_;
  // Taken by every operation that closes the listeners and opens them again (the support-file move,
  // backup and restore, the import window).
  net::ListenerClosingLock closingLock_{scheduler_};
  // The postings ready together commit together.
  database::GroupCommit groupCommit_{
      [this](std::function<void()> step) { scheduler_.postAfterPendingEvents(std::move(step)); },
      [this](std::function<void()> step) { scheduler_.post(std::move(step)); }};
  std::unique_ptr<invoice::InvoiceContext> invoiceContext_;
  std::unique_ptr<reports::ReportContext> reportContext_;
  std::unique_ptr<integrity::OwnElement> ownElement_;
  std::unique_ptr<integrity::IntegrityContext> integrityContext_;
  std::unique_ptr<dispatch::ServingContext> servingContext_;
  std::unique_ptr<dispatch::CommandTables> tables_;
  std::unique_ptr<net::FamilyService> reportService_;
  std::unique_ptr<net::FamilyService> invoiceService_;
  std::unique_ptr<net::FamilyService> transactionService_;
  std::unique_ptr<ServerListeners> listeners_;
  std::unique_ptr<calendar::MasterContext> masterContext_;
  std::unique_ptr<calendar::ServerMaster> master_;
  std::unique_ptr<calendar::SupportMover> supportMover_;
  dispatch::HandshakeFlags handshakeFlags_;
  qint16 cogsCalculationMethod_ = 0;
  std::unique_ptr<dispatch::HandshakeContext> handshake_;

  startup::StartupCalls calls_;
  startup::MenuWindows menuWindows_;
  startup::CommandLauncher launcher_;
  std::unique_ptr<platform::WaitWindow> waitWindow_;
  std::unique_ptr<startup::PasswordAsker> asker_;
  std::unique_ptr<startup::LoginPanel> loginPanel_;
  QPointer<startup::ui::PasswordPanel> passwordPanel_;
  std::unique_ptr<startup::HeadlessMainView> headlessView_;
  QPointer<startup::ui::ServerSIWindow> mainWindow_;
  std::unique_ptr<startup::StartupRunner> runner_;
  // Runners of closed main windows whose start-up still waits; each is dropped once it has stopped.
  std::vector<std::unique_ptr<startup::StartupRunner>> abandonedRunners_;
  std::unique_ptr<startup::MainWindowLogic> mainLogic_;
  bool ending_ = false;
};

}  // namespace si::app
