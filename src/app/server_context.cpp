#include "app/server_context.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include "dao/workspace.h"

#include "calendar/calendar_tables.h"
#include "calendar/calendar_window_logic.h"
#include "calendar/ui/calender_session.h"
#include "calendar/computer_setup.h"
#include "gl/audit_window_logic.h"
#include "gl/events_pass.h"
#include "gl/gl_account_setting.h"
#include "gl/ui/audit_window.h"
#include "gl/ui/gl_account_window.h"
#include "integrity/ar_card_conversion.h"
#include "integrity/customer_master_runs.h"
#include "invoice/staging.h"
#include "dispatch/invoice_route.h"
#include "dispatch/invoice_station_rows.h"
#include "net/family.h"
#include "platform/ui/multi_message.h"
#include "schema/file_copy.h"
#include "schema/missing_indexes.h"
#include "schema/period_upgrades.h"
#include "schema/sales_data_upgrades.h"
#include "schema/startup_upgrades.h"
#include "startup/auto_start.h"
#include "startup/local_settings.h"
#include "startup/startup_procedure.h"
#include "startup/ui/auto_start_window.h"
#include "platform/ui/dialog_finished.h"
#include "startup/ui/password_form.h"
#include "startup/ui/password_panel.h"
#include "startup/ui/server_si_window.h"
#include "startup/unattended.h"
#include "statistics/table_preparation.h"
#include "text/cp1252.h"
#include "text/day_serial.h"
#include "text/number_text.h"
#include "tools/backup_window_logic.h"
#include "tools/import_window_logic.h"
#include "tools/ui/backup_restore_window.h"
#include "tools/ui/import_window.h"
#include "tools/ui/tips_windows.h"

namespace si::app {

namespace {

Q_LOGGING_CATEGORY(lcApp, "si.app")

using startup::ClientListener;

// The access code of the hidden maintenance mode: the built-in one unless the settings file names
// another ([Server] MaintenanceAccessCode), so a site can change it without a new build.
double MaintenanceAccessCode(const platform::SettingsStore& settings) {
  const QString configured =
      settings.readString(QStringLiteral("Server"), QString(), QStringLiteral("MaintenanceAccessCode"));
  const std::optional<double> code = text::ParseNumberStrict(configured);
  return code.value_or(net::kDefaultMaintenanceAccessCode);
}

// The options a session start repeats so that the server comes up as this one: its identity and ports.
QStringList StartOptions(const Options& options) {
  QStringList start;
  if (!options.station.isEmpty()) start << QStringLiteral("--station") << options.station;
  if (!options.siteCode.isEmpty()) start << QStringLiteral("--site-code") << options.siteCode;
  if (options.portOffset != 0) start << QStringLiteral("--port-offset") << QString::number(options.portOffset);
  return start;
}

quint16 WithOffset(quint16 port, int offset) {
  return static_cast<quint16>(port + offset);
}

}  // namespace

ServerListeners::ServerListeners(net::FamilyService& invoice, net::FamilyService& transaction,
                                 net::FamilyService& report, net::ListenerSet& set, int portOffset)
    : invoice_(invoice), transaction_(transaction), report_(report), set_(set), portOffset_(portOffset) {}

net::FamilyService& ServerListeners::service(ClientListener which) const {
  switch (which) {
    case ClientListener::Invoice:
      return invoice_;
    case ClientListener::Transaction:
      return transaction_;
    case ClientListener::Report:
      break;
  }
  return report_;
}

bool ServerListeners::listen(ClientListener which) {
  net::FamilyService& svc = service(which);
  if (svc.isListening()) svc.stopListening();
  return svc.listen(port(which));
}

void ServerListeners::close(ClientListener which) {
  service(which).stopListening();
}

bool ServerListeners::isListening(ClientListener which) const {
  return service(which).isListening();
}

quint16 ServerListeners::port(ClientListener which) const {
  return WithOffset(service(which).rules().defaultPort, portOffset_);
}

void ServerListeners::stopListening() {
  set_.StopListening();
}

void ServerListeners::closeAllConnectionAndFiles() {
  set_.CloseAllConnectionAndFiles();
}

void ServerListeners::openAllConnections() {
  set_.OpenAllConnections();
}

void ServerListeners::endClientSockets() {
  for (net::FamilyService* svc : {&report_, &invoice_, &transaction_}) {
    svc->stopListening();
    svc->closeAll();
  }
}

ServerContext::ServerContext(Options options, std::unique_ptr<platform::Prompter> prompter,
                             QString computerName, QString programFilePath)
    : options_(std::move(options)),
      prompter_(std::move(prompter)),
      registry_(options_.programFolder),
      systemLibrary_(options_.programFolder, options_.siteCode, database::MakeFormatProbe(engine_)),
      launcher_(scheduler_, operations_) {
  if (options_.clock) clock_.setDateTime(*options_.clock);
  identity_.IsWindowsNT = true;
  identity_.ComputerName = std::move(computerName);
  identity_.programFilePath = std::move(programFilePath);
  systemLibrary_.Initialize();
  identity_.SiteCode = systemLibrary_.SiteCode();
  protocol_ = std::make_unique<database::OpenProtocol>(engine_, systemLibrary_, *prompter_, passwords_,
                                                       options_.programFolder, identity_.SiteCode);
  openers_ = std::make_unique<database::FileOpeners>(*protocol_, period_);
  inventory_ = std::make_unique<database::InventoryLink>(*protocol_, *openers_, registry_);
  startup_ = std::make_unique<startup::StartupContext>(
      startup::StartupContext{*prompter_, registry_, clock_, *protocol_, *openers_, period_, closing_,
                              workingDay_, moduleMap_, settings_, identity_, flags_});
  if (options_.headless) {
    waitWindow_ = std::make_unique<platform::LoggingWaitWindow>();
  } else {
    waitWindow_ = std::make_unique<platform::ui::MultiMessage>();
  }
  wireNet();
  wireStartupCalls();
}

ServerContext::~ServerContext() {
  master_->Unload();
  runner_.reset();
  mainLogic_.reset();
  delete mainWindow_.data();
  delete passwordPanel_.data();
}

void ServerContext::wireNet() {
  netEnv_ = std::make_unique<net::NetEnv>(net::NetEnv{scheduler_, operations_, timers_, serviceIdentity_,
                                                      counters_, *prompter_, net::NetTimings{}});
  // The listen backlog and the per-family connection caps of the settings file, when it names them.
  netEnv_->limits = net::ReadConnectionLimits(registry_);
  serviceIdentity_.siteCode = identity_.SiteCode;
  serviceIdentity_.switchMaintenanceMode = [this](bool on) { passwords_.stealthOpenDataBase = on; };
  serviceIdentity_.maintenanceAccessCode = MaintenanceAccessCode(registry_);
  net::FileHooks hooks;
  hooks.closeAllDatabases = [this] { closeAllDatabases(); };
  hooks.rebuildLocalSettings = [this] {
    (void)schema::RebuildDatabaseByCopy(*protocol_, QDir(options_.programFolder).filePath(QStringLiteral("MainLocalSI")),
                                        true);
  };
  hooks.refreshWorkspaces = [this] {
    for (int i = 0; i < engine_.workspaceCount(); ++i) engine_.workspace(i).refresh();
  };
  hooks.compactDatabaseFile = [this](const QString& folder, const QString& file, int fileMode) {
    return protocol_->CompactDatabaseFile(folder, file, static_cast<database::FileMode>(fileMode)).ok();
  };
  listenerSet_.setHooks(std::move(hooks));

  net::ProcessHooks process;
  process.prepareExit = [this](const QString& caption) {
    if (mainWindow_) mainWindow_->prepareExit(caption);
  };
  process.endProcess = [this] { endProgram(0); };
  invoiceContext_ = std::make_unique<invoice::InvoiceContext>(invoice::InvoiceContext{
      *protocol_, *openers_, period_, workingDate_, identity_.SiteCode, identity_.ComputerName, clock_,
      options_.programFolder, dispatch::InvoicePostingRoute(options_.programFolder), &groupCommit_});
  reportContext_ = std::make_unique<reports::ReportContext>(reports::ReportContext{
      *protocol_, *openers_, workingDate_, identity_.SiteCode,
      net::LookupContext{*netEnv_, moduleMap_, settings_.RemoteTCPIPPassword,
                         WithOffset(net::kCallCyclePort, options_.portOffset),
                         WithOffset(net::kInventoryPort, options_.portOffset), {}}});
  reportContext_->cardUpgrade = &schema::AddPaymentColumnsToARCard;
  reportContext_->archiveUpgrade = &schema::AddPaymentColumnsToArchive;
  ownElement_ = std::make_unique<integrity::OwnElement>(reportContext_->lookups);
  integrityContext_ = std::make_unique<integrity::IntegrityContext>(integrity::IntegrityContext{
      *openers_, period_, workingDate_, identity_.SiteCode, reportContext_->lookups,
      integrity::OwnJobContext{*openers_, *waitWindow_, *ownElement_},
      integrity::MissingDataFiles{engine_, options_.programFolder}});
  // Every customer the call-cycle server does not know, whoever asked, goes to the missing customers.
  reportContext_->lookups.recordMissingCustomer = [files = integrityContext_->missing](qint16, const QString& code) {
    if (dao::Status s = integrity::RecordMissingCustomer(files, code); !s) {
      qCWarning(lcApp).noquote() << "missing customer" << code << "not recorded:" << s.error().description;
    }
  };
  servingContext_ = std::make_unique<dispatch::ServingContext>(
      dispatch::ServingContext{*invoiceContext_, reportContext_.get()});
  servingContext_->integrity = integrityContext_.get();
  servingContext_->inventory = inventory_.get();
  servingContext_->infoServer = dispatch::ReadInfoServerMarkers(registry_);
  tables_ = std::make_unique<dispatch::CommandTables>(*servingContext_, serviceIdentity_, listenerSet_,
                                                      std::move(process));

  reportService_ = std::make_unique<net::FamilyService>(*netEnv_, net::ReportRules(), tables_->report);
  invoiceService_ = std::make_unique<net::FamilyService>(*netEnv_, net::InvoiceRules(), tables_->invoice);
  transactionService_ =
      std::make_unique<net::FamilyService>(*netEnv_, net::TransactionRules(), tables_->transaction);
  listenerSet_.setReport(reportService_.get());
  listenerSet_.setInvoice(invoiceService_.get());
  listenerSet_.setTransaction(transactionService_.get());
  listeners_ = std::make_unique<ServerListeners>(*invoiceService_, *transactionService_, *reportService_,
                                                 listenerSet_, options_.portOffset);
  masterContext_ = std::make_unique<calendar::MasterContext>(calendar::MasterContext{
      *netEnv_, *protocol_, clock_, settings_, moduleMap_, workingDay_, period_,
      WithOffset(calendar::kServerMasterPort, options_.portOffset), Qt::Sunday, calendar::MasterHooks{}});
  supportMover_ = std::make_unique<calendar::SupportMover>(
      *protocol_, closingLock_,
      calendar::SupportMover::Hooks{[this] { listenerSet_.CloseAllConnectionAndFilesExceptMaster(); },
                                    [this] { listenerSet_.OpenAllConnections(); }});
  masterContext_->hooks.moveTablesFromSupport = [this](net::ConnRef, calendar::SupportMover::Send send) {
    return supportMover_->run(std::move(send));
  };
  master_ = std::make_unique<calendar::ServerMaster>(*masterContext_);
  listenerSet_.setMaster(&master_->service());
  counters_.onChange = [this] {
    if (mainWindow_) mainWindow_->refreshPanels();
  };
  master_->onClientCountChanged = [this] {
    if (mainWindow_) mainWindow_->refreshPanels();
  };
  tables_->logUnconnected();
}

void ServerContext::syncServiceIdentity() {
  serviceIdentity_.versionField = text::ToWire(identity_.VersionField);
  serviceIdentity_.connectionPassword = text::ToWire(moduleMap_[net::kThisModule].Password);
  serviceIdentity_.currentPeriodYear = database::CurrentWeekYear(period_).value_or(QString());
}

void ServerContext::syncWorkingDate() {
  workingDate_ = workingDay_.isValid() ? text::DayNumber(workingDay_) : 0;
}

void ServerContext::reloadServerMaster() {
  master_->Unload();
  master_->Load();
  syncWorkingDate();
  syncServiceIdentity();
}

void ServerContext::wireStartupCalls() {
  std::array<quint16, net::kModuleCount> ports = net::kInfoCenterPortTable;
  for (quint16& port : ports) {
    if (port != 0) port = WithOffset(port, options_.portOffset);
  }
  handshake_ = std::make_unique<dispatch::HandshakeContext>(
      dispatch::HandshakeContext{*netEnv_, *protocol_, *openers_, clock_, registry_, settings_, moduleMap_,
                            serviceIdentity_, workingDay_, period_, closing_, handshakeFlags_,
                            cogsCalculationMethod_,
                            QFileInfo(identity_.programFilePath).completeBaseName(), ports,
                            WithOffset(net::kInventoryPort, options_.portOffset), dispatch::HandshakeHooks{}});
  handshake_->hooks.addMissingIndexesToHistoryFile = [this](const QString& year) {
    schema::AddMissingIndexesToHistoryFile(*protocol_, year);
  };
  handshake_->hooks.upgradePeriodTables = [this] {
    schema::PeriodUpgradeContext upgrade{*protocol_, period_, workingDay_, clock_, flags_.ForceRecalculation,
                                         waitWindow_.get()};
    schema::UpgradePeriodTables(upgrade);
  };
  // The statistics tables of the new week, made when missing and upgraded.
  handshake_->hooks.prepareSalesDataTables = [this, upgrades = std::make_shared<schema::SalesDataUpgrades>()](
                                                 qint16 element) {
    (void)statistics::PrepareSalesDataTablesWithBonusColumns(*openers_, element, upgrades.get());
    (void)statistics::PrepareSalesDataTablesWithOtherFixDiscountColumns(*openers_, element, upgrades.get());
  };
  calls_.connectToServerMaster = [this]() -> QCoro::Task<startup::HandshakeOutcome> {
    handshakeFlags_.MasterHandshakePending = flags_.MasterHandshakePending;
    const dispatch::HandshakeOutcome outcome = co_await dispatch::ConnectToServerMaster(*handshake_);
    flags_.MasterHandshakePending = handshakeFlags_.MasterHandshakePending;
    syncWorkingDate();
    syncServiceIdentity();
    switch (outcome) {
      case dispatch::HandshakeOutcome::Done:
        co_return startup::HandshakeOutcome::Done;
      case dispatch::HandshakeOutcome::Refused:
        handshakeFlags_.MasterRefusedFlag = 0;
        co_return startup::HandshakeOutcome::Refused;
      case dispatch::HandshakeOutcome::NoAddress:
        co_return startup::HandshakeOutcome::ConnectFailed;
      case dispatch::HandshakeOutcome::NoConnection:
        break;
    }
    co_return startup::HandshakeOutcome::NoConnection;
  };
  calls_.loadCurrentDateParameter = [this] {
    (void)dispatch::LoadCurrentDateParameter(*openers_, clock_.today());
  };
  calls_.reloadServerMaster = [this] { reloadServerMaster(); };
  if (options_.defaultCalendar) {
    calls_.beforeHandshake = [this] { startup::EnsureDefaultCalendar(*startup_); };
  }
  calls_.steps[QStringLiteral("CloseInventoryServerDatabase")] = [this](const startup::StepArgs&) {
    inventory_->Close();
  };
  calls_.steps[QStringLiteral("ResetTempInvoiceTables")] = [this](const startup::StepArgs& args) {
    invoice::ResetTempInvoiceTables(*openers_, args.slot);
  };
  calls_.steps[QStringLiteral("AddMissingIndexesToSummaryFile")] = [this](const startup::StepArgs&) {
    schema::AddMissingIndexesToSummaryFile(*protocol_);
  };
  calls_.steps[QStringLiteral("AddMissingIndexesToMainFile")] = [this](const startup::StepArgs&) {
    schema::AddMissingIndexesToMainFile(*protocol_);
  };
  // The AR conversions and the outlet-type fill work on the summary file through transaction slots.
  calls_.steps[QStringLiteral("ConvertOutletARCardTables")] = [this](const startup::StepArgs& args) {
    dao::Result<dao::Database> db = openers_->OpenFileKartuPiutang(args.slot);
    if (db) (void)integrity::ConvertOutletARCardTables(*db, identity_.SiteCode.trimmed(), *waitWindow_);
  };
  calls_.steps[QStringLiteral("ConvertARSummaryToGroupProduct")] = [this](const startup::StepArgs& args) {
    dao::Result<dao::Database> db = openers_->OpenFileKartuPiutang(args.slot);
    if (!db) return;
    if (dao::Status s = integrity::ConvertARSummaryToGroupProduct(*db, identity_.SiteCode.trimmed()); !s) {
      qCWarning(lcApp).noquote() << "AR summary conversion stopped:" << s.error().description;
    }
  };
  calls_.awaitedSteps[QStringLiteral("FillMissingOutletTypes")] =
      [this](const startup::StepArgs& args) -> QCoro::Task<void> {
    co_await integrity::FillMissingOutletTypes(integrityContext_->own, args.table);
  };
  for (const QString& upgrade : schema::StartupUpgradeNames()) {
    calls_.steps[upgrade] = [this, upgrade](const startup::StepArgs& args) {
      schema::RunStartupUpgrade(*protocol_, upgrade, args.table);
    };
  }
}

void ServerContext::closeAllDatabases() {
  inventory_->Close();
  openers_->CloseAll();
  engine_.closeAll();
  protocol_->pool().reset();
}

void ServerContext::closeBeforeFatalStop() {
  qCCritical(lcApp) << "fatal stop: closing the listeners and the databases";
  listenerSet_.StopListening();
  closeAllDatabases();
}

void ServerContext::endProgram(int exitCode) {
  if (ending_) return;
  ending_ = true;
  qCInfo(lcApp) << "the server ends";
  listenerSet_.CloseAllConnectionAndFiles();
  QCoreApplication::exit(exitCode);
}

bool ServerContext::runUnattendedInstallation(const QString& password) {
  if (password.isEmpty() || password.size() > startup::kMaxConnectionPasswordLength) {
    qCCritical(lcApp) << "--install-server needs a password of 1 to" << startup::kMaxConnectionPasswordLength
                      << "characters";
    return false;
  }
  QString reason;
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
    asker_.reset();
  } else {
    asker_ = std::make_unique<startup::ui::WidgetPasswordAsker>(*prompter_, settings_.PasswordWorksheet);
  }
  struct NoWindowAsker : startup::PasswordAsker {
    QCoro::Task<startup::PasswordEntry> ask(startup::PasswordRequest) override {
      co_return startup::PasswordEntry{QString(), true};
    }
  };
  if (!asker_) asker_ = std::make_unique<NoWindowAsker>();
  const startup::CalendarCopy copy = [this](const QString& source, const QString& destination) {
    const auto file = [this](const QString& path) {
      return path == protocol_->PathOf(database::FileOpeners::MainSI()) ? database::FileOpeners::MainSI()
                                                                        : database::FileOpeners::SvrSumSI();
    };
    (void)calendar::CopyCalendarTables(*protocol_, file(source), file(destination));
  };
  loginPanel_ = std::make_unique<startup::LoginPanel>(*startup_, *asker_, copy);
  startup::StartupRoute route = startup::RunStartupProcedure(
      *startup_, *loginPanel_, QStringLiteral(SI_VERSION_TEXT),
      [this](const QString& path, const QString& oldPassword, const QString& newPassword, int fileMode) {
        schema::ConvertDatabaseToCurrentFormat(*protocol_, *waitWindow_, path, oldPassword, newPassword, fileMode);
      },
      copy);
  syncServiceIdentity();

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

  if (route == startup::StartupRoute::ShowLoginPanel) {
    showLoginPanel();
  } else {
    openMainWindow();
  }
  return true;
}

void ServerContext::showLoginPanel() {
  if (passwordPanel_) {
    loginPanel_->Load();
    passwordPanel_->applyLayout();
    passwordPanel_->show();
    return;
  }
  auto* panel = new startup::ui::PasswordPanel(*loginPanel_, launcher_, options_.programFolder);
  panel->setAttribute(Qt::WA_DeleteOnClose);
  passwordPanel_ = panel;
  if (auto* asker = dynamic_cast<startup::ui::WidgetPasswordAsker*>(asker_.get())) asker->setParent(panel);
  QObject::connect(panel, &startup::ui::PasswordPanel::exitRequested, panel, [this] { endProgram(0); });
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
  runner_.reset();
  mainLogic_.reset();
  startup::MainWindowView* view = nullptr;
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
    menuWindows_.backupAndRestore = [this]() -> QCoro::Task<void> { co_await showBackupWindow(); };
    menuWindows_.wordsMaintenance = [this] { showWordsWindow(); };
    menuWindows_.importConsolidation = [this] {
      auto* window =
          new tools::ui::ConsolidationWindow(options_.programFolder, *prompter_, mainWindow_.data());
      window->setAttribute(Qt::WA_DeleteOnClose);
      window->show();
    };
    calls_.showCalendarWindow = [this]() -> QCoro::Task<void> { co_await showCalendarWindow(true); };
  }
  runner_ = std::make_unique<startup::StartupRunner>(*startup_, calls_, *listeners_, *view, *waitWindow_,
                                                     scheduler_, operations_,
                                                     [this](int code) { endProgram(code); });
  runner_->onFinished = [this](startup::StartupEnd) { syncServiceIdentity(); };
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
  runner_->requestLoad();
}

std::function<void(const QString&, std::function<QCoro::Task<>()>)> ServerContext::windowLauncher() {
  return [this](const QString& what, std::function<QCoro::Task<>()> command) {
    launcher_.launch(what, std::move(command));
  };
}

QCoro::Task<void> ServerContext::showImportWindow() {
  ar::ARContext arContext{
      *protocol_, *openers_, period_, workingDate_, identity_.SiteCode, identity_.ComputerName, {}, {}};
  tools::ImportLinks links{*netEnv_, moduleMap_, *prompter_, arContext, identity_.ComputerName};
  links.lookupPort = WithOffset(net::kCallCyclePort, options_.portOffset);
  links.callCyclePort = WithOffset(tools::kCallCycleARDirectPort, options_.portOffset);
  links.glPort = WithOffset(tools::kGLServerPort, options_.portOffset);
  using startup::ClientListener;
  static constexpr ClientListener kClientListeners[] = {ClientListener::Report, ClientListener::Invoice,
                                                        ClientListener::Transaction};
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
  tools::ImportWindowLogic logic(links, clientListeners);
  auto* window = new tools::ui::ImportWindow(logic, windowLauncher(), mainWindow_.data());
  window->setAttribute(Qt::WA_DeleteOnClose);
  (void)co_await platform::ui::DialogFinished(window);
}

QCoro::Task<void> ServerContext::showBackupWindow() {
  const tools::BackupPlace place{options_.programFolder, identity_.SiteCode,
                                 database::PeriodCode(period_).value_or(QString())};
  tools::BackupWindowLogic logic(place, *prompter_, [this] { return clock_.now(); });
  auto* window = new tools::ui::BackupRestoreWindow(logic, windowLauncher(), mainWindow_.data());
  window->setAttribute(Qt::WA_DeleteOnClose);
  (void)co_await platform::ui::DialogFinished(window);
}

void ServerContext::showWordsWindow() {
  auto logic = std::make_shared<tools::WordsMaintenance>(*protocol_, *prompter_, workingDate_);
  if (const dao::Status loaded = logic->Load(); !loaded) {
    qCWarning(lcApp) << "the tips file does not open:" << loaded.error().description;
    return;
  }
  auto* window = new tools::ui::WordsMaintenanceWindow(
      *logic,
      [this] {
        (void)tools::ui::TipsOfTheDayWindow::Open(*protocol_, *prompter_, clock_.now().date(),
                                                  identity_.VersionField, mainWindow_.data());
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
  ctx.firstInstallation = flags_.FirstInstallationMode == 1;
  ctx.env = netEnv_.get();
  ctx.portOffset = options_.portOffset;
  calendar::ui::CalenderCaller caller;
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
  gl::AuditWindowContext ctx{*protocol_, registry_, *prompter_, workingDay_, period_, [] { return gl::LetEventsRun(); }};
  auto logic = std::make_shared<gl::AuditWindowLogic>(std::move(ctx));
  auto* window = new gl::ui::AuditWindow(std::move(logic), windowLauncher(), mainWindow_.data());
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

void ServerContext::showGLAccountWindow() {
  auto logic = std::make_shared<gl::GLAccountSettingLogic>(*protocol_, *prompter_, workingDay_);
  if (logic->OpenGLAccountSetting() != gl::GLAccountLoad::Loaded) {
    logic->close();
    return;
  }
  auto* window = new gl::ui::GLAccountWindow(std::move(logic), mainWindow_.data());
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

}  // namespace si::app
