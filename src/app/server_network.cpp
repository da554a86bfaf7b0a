// The connection core wired to the serving subsystems: the contexts of the serving operations, the
// three sockets' command tables, the client listeners' services, the server master with the
// support-file move, and the hooks the core calls back (closing the files, ending the process).
#include "app/server_context.h"

#include <QDir>

#include "app/log.h"
#include "app/port_offset.h"
#include "dao/workspace.h"
#include "dispatch/invoice_route.h"
#include "dispatch/invoice_station_rows.h"
#include "integrity/missing_data.h"
#include "net/family.h"
#include "schema/file_copy.h"
#include "startup/ui/server_si_window.h"
#include "text/cp1252.h"
#include "text/number_text.h"

namespace si::app {

namespace {

// The access code of the hidden maintenance mode: the built-in one unless the settings file names
// another ([Server] MaintenanceAccessCode), so a site can change it without a new build.
double MaintenanceAccessCode(const platform::SettingsStore& settings) {
  // The configured text goes through the strict number parse. Any value the parse rejects leaves
  // the built-in default code in force.
  const QString configured =
      settings.readString(QStringLiteral("Server"), QString(), QStringLiteral("MaintenanceAccessCode"));
  const std::optional<double> code = text::ParseNumberStrict(configured);
  return code.value_or(net::kDefaultMaintenanceAccessCode);
}

}  // namespace

// Objects are built in dependency order. The net environment comes first because the contexts,
// services and master all take it. The report context comes before the integrity context, which
// borrows its lookups. The serving context and command tables come before the three family
// services that take those tables. The master context comes before the support mover hook and the
// master.
void ServerContext::wireNet() {
  netEnv_ = std::make_unique<net::NetEnv>(net::NetEnv{scheduler_, operations_, timers_, serviceIdentity_,
                                                      counters_, *prompter_, net::NetTimings{}});
  // The listen backlog and the per-family connection caps of the settings file, when it names them.
  netEnv_->limits = net::ReadConnectionLimits(registry_);
  serviceIdentity_.siteCode = identity_.SiteCode;
  // Turning maintenance mode on or off does nothing but set or clear the stealth-open flag in
  // passwords_.
  serviceIdentity_.switchMaintenanceMode = [this](bool on) { passwords_.stealthOpenDataBase = on; };
  serviceIdentity_.maintenanceAccessCode = MaintenanceAccessCode(registry_);
  net::FileHooks hooks;
  hooks.closeAllDatabases = [this] { closeAllDatabases(); };
  // Rebuilds MainLocalSI in the program folder by copying. The result is discarded, so the hook
  // reports nothing back.
  hooks.rebuildLocalSettings = [this] {
    (void)schema::RebuildDatabaseByCopy(*protocol_, QDir(options_.programFolder).filePath(QStringLiteral("MainLocalSI")),
                                        true);
  };
  hooks.refreshWorkspaces = [this] {
    for (int i = 0; i < engine_.workspaceCount(); ++i) engine_.workspace(i).refresh();
  };
  // The file mode crosses the hook as an int and is cast back to database::FileMode. Only the ok()
  // of the compaction result reaches the caller.
  hooks.compactDatabaseFile = [this](const QString& folder, const QString& file, int fileMode) {
    return protocol_->CompactDatabaseFile(folder, file, static_cast<database::FileMode>(fileMode)).ok();
  };
  listenerSet_.setHooks(std::move(hooks));

  net::ProcessHooks process;
  // mainWindow_ is never set in a headless run, so this hook and the panel refresh hooks below
  // check it before use.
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
  // ownElement_ and the integrity context both hold the report context's lookups, so
  // reportContext_ must already exist and must outlive them.
  ownElement_ = std::make_unique<integrity::OwnElement>(reportContext_->lookups);
  integrityContext_ = std::make_unique<integrity::IntegrityContext>(integrity::IntegrityContext{
      *openers_, period_, workingDate_, identity_.SiteCode, reportContext_->lookups,
      integrity::OwnJobContext{*openers_, *waitWindow_, *ownElement_},
      integrity::MissingDataFiles{engine_, options_.programFolder}});
  // Every customer the call-cycle server does not know, whoever asked, goes to the missing customers.
  reportContext_->lookups.recordMissingCustomer = [files = integrityContext_->missing](qint16, const QString& code) {
    // The init-capture copies the missing-data files into the lambda. A failed record is only
    // logged; the lookup that found the customer carries on.
    if (dao::Status s = integrity::RecordMissingCustomer(files, code); !s) {
      qCWarning(lcApp).noquote() << "missing customer" << code << "not recorded:" << s.error().description;
    }
  };
  servingContext_ = std::make_unique<dispatch::ServingContext>(
      dispatch::ServingContext{*invoiceContext_, reportContext_.get(), inventory_.get(), integrityContext_.get(),
                               dispatch::ReadInfoServerMarkers(registry_)});
  // The process hooks are moved into the command tables, so prepareExit and endProcess live there
  // from now on.
  tables_ = std::make_unique<dispatch::CommandTables>(*servingContext_, serviceIdentity_, listenerSet_,
                                                      std::move(process));

  reportService_ = std::make_unique<net::FamilyService>(*netEnv_, net::ReportRules(), tables_->report);
  invoiceService_ = std::make_unique<net::FamilyService>(*netEnv_, net::InvoiceRules(), tables_->invoice);
  transactionService_ =
      std::make_unique<net::FamilyService>(*netEnv_, net::TransactionRules(), tables_->transaction);
  // The listener set gets raw pointers, while the unique_ptr members keep ownership of the three
  // services.
  listenerSet_.setReport(reportService_.get());
  listenerSet_.setInvoice(invoiceService_.get());
  listenerSet_.setTransaction(transactionService_.get());
  listeners_ = std::make_unique<ServerListeners>(*invoiceService_, *transactionService_, *reportService_,
                                                 listenerSet_, options_.portOffset);
  // The server master's port is offset like every other port, and its week starts on Sunday.
  masterContext_ = std::make_unique<calendar::MasterContext>(calendar::MasterContext{
      *netEnv_, *protocol_, clock_, settings_, moduleMap_, workingDay_, period_,
      WithOffset(calendar::kServerMasterPort, options_.portOffset), Qt::Sunday, calendar::MasterHooks{}});
  // Before the move, every connection and file is closed except those of the master; afterwards
  // all connections are opened again.
  supportMover_ = std::make_unique<calendar::SupportMover>(
      *protocol_, closingLock_,
      calendar::SupportMover::Hooks{[this] { listenerSet_.CloseAllConnectionAndFilesExceptMaster(); },
                                    [this] { listenerSet_.OpenAllConnections(); }});
  masterContext_->hooks.moveTablesFromSupport = [this](net::ConnRef, calendar::SupportMover::Send send) {
    return supportMover_->run(std::move(send));
  };
  master_ = std::make_unique<calendar::ServerMaster>(*masterContext_);
  listenerSet_.setMaster(&master_->service());
  // Both a counter change and a change in the master's client count refresh the main window's
  // panels.
  counters_.onChange = [this] {
    if (mainWindow_) mainWindow_->refreshPanels();
  };
  master_->onClientCountChanged = [this] {
    if (mainWindow_) mainWindow_->refreshPanels();
  };
  tables_->logUnconnected();
}

// Re-derives the wire fields from the current identity, module map and period. The period year is
// empty when CurrentWeekYear yields nothing. It is called after the handshake, a master reload and
// the end of the start-up.
void ServerContext::syncServiceIdentity() {
  serviceIdentity_.versionField = text::ToWire(identity_.VersionField);
  serviceIdentity_.connectionPassword = text::ToWire(moduleMap_[net::kThisModule].Password);
  serviceIdentity_.currentPeriodYear = database::CurrentWeekYear(period_).value_or(QString());
}

}  // namespace si::app
