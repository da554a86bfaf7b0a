#pragma once

#include <QString>
#include <QStringList>

#include "dao/database.h"
#include "dao/result.h"

namespace si::database {
class OpenProtocol;
}

// The upgrades of SvrSumSI's tables at the main window's start-up: the AR card, the AR summary, the item
// cost records, the staging tables (what requests meet later is kept current by layout_upgrades.h). Each
// works through a database handle of its own and closes no connection's recordset.
namespace si::schema {

// Whether `operation` is one of the start-up upgrades below, and all their names.
bool IsStartupUpgrade(const QString& operation);
QStringList StartupUpgradeNames();

// One start-up upgrade by its operation name: AddGroupProductToARCard, AddGiroColumnsToARCard,
// AddTaxInvoiceColumnsToARCard, AddOutletTypeToARSummary and AddSalesmanColumnsToARCard on `table`
// (the full name); AddDiscountColumnsToItemHPPRecord on ItemHPPRecord<SiteCode>; the six staging
// members on their range of staging tables, each stopping at the first table number that is missing.
// Opens SvrSumSI (never creating it); every failure is logged and ends that upgrade only.
void RunStartupUpgrade(database::OpenProtocol& protocol, const QString& operation, const QString& table);

// The staging members on a summary file that is open already (the start-up's step, and its tests).
void RunStagingUpgrade(dao::Database& summaryDb, const QString& operation);

}  // namespace si::schema
