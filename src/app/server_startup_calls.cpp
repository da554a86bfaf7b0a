// The start-up's call points wired to the subsystems: the server-master handshake with its end steps
// (history indexes, period upgrades, statistics tables), the reload of the server master, and the
// named steps of the start-up (index repairs, AR conversions, table upgrades).
#include "app/server_context.h"

#include <QFileInfo>

#include "app/log.h"
#include "app/port_offset.h"
#include "integrity/ar_card_conversion.h"
#include "integrity/customer_master_runs.h"
#include "invoice/staging.h"
#include "schema/missing_indexes.h"
#include "schema/period_upgrades.h"
#include "schema/sales_data_upgrades.h"
#include "schema/startup_upgrades.h"
#include "startup/unattended.h"
#include "statistics/table_preparation.h"
#include "text/day_serial.h"

namespace si::app {

void ServerContext::syncWorkingDate() {
  // A cached day number of the working day, or 0 when the working day is invalid.
  workingDate_ = workingDay_.isValid() ? text::DayNumber(workingDay_) : 0;
}

void ServerContext::reloadServerMaster() {
  // The master is fully unloaded before loading again. The working date and service identity are
  // then re-derived, because both are cached copies taken from the day and period.
  master_->Unload();
  master_->Load();
  syncWorkingDate();
  syncServiceIdentity();
}

void ServerContext::wireStartupCalls() {
  // The port table is copied, and zero entries stay zero while all the others are shifted by the
  // offset.
  std::array<quint16, net::kModuleCount> ports = net::kInfoCenterPortTable;
  for (quint16& port : ports) {
    if (port != 0) port = WithOffset(port, options_.portOffset);
  }
  // The program name passed in is the file's complete base name; for example, a file named
  // SI.Server.exe gives SI.Server.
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
  // The handshake works on its own flags, so the pending flag is copied in before it runs and
  // copied back after. The working date and identity are re-synced whatever the outcome.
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
        // A refusal clears the refused flag before it is reported.
        handshakeFlags_.MasterRefusedFlag = 0;
        co_return startup::HandshakeOutcome::Refused;
      case dispatch::HandshakeOutcome::NoAddress:
        // NoAddress is reported to the start-up as ConnectFailed, not as NoConnection.
        co_return startup::HandshakeOutcome::ConnectFailed;
      case dispatch::HandshakeOutcome::NoConnection:
        break;
    }
    // NoConnection, and any outcome not named above, ends here.
    co_return startup::HandshakeOutcome::NoConnection;
  };
  calls_.loadCurrentDateParameter = [this] {
    (void)dispatch::LoadCurrentDateParameter(*openers_, clock_.today());
  };
  calls_.reloadServerMaster = [this] { reloadServerMaster(); };
  // beforeHandshake is set only when the default-calendar option is given; otherwise it stays
  // unset.
  if (options_.defaultCalendar) {
    calls_.beforeHandshake = [this] { startup::EnsureDefaultCalendar(*startup_); };
  }
  // The start-up finds its steps by name. An upgrade name from the loop below that equals one of
  // these keys replaces the earlier entry, because that assignment comes later.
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
    // When the AR card file does not open, the step does nothing. The conversion's own result is
    // discarded.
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
  // Steps that must be awaited go into a separate map of coroutine functions.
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

}  // namespace si::app
