/*
 * Makes the ten statistics tables of a week (five period tables and five year tables) and brings
 * them up to date. Prepare opens the history file through the period-log opener and takes the
 * period from the file's own week code. It then creates and optionally upgrades the period table
 * of each kind, then the year table of each kind. Failures are collected in a dao::Resume so that
 * one failure does not stop the rest. CreateMissingSalesDataTables is the posting-time path: it
 * checks each name, creates only what is missing and stops at the first error.
 */
#include "statistics/table_preparation.h"

#include "dao/resume.h"
#include "database/layouts/statistics_layouts.h"
#include "database/openers.h"
#include "statistics/log.h"

namespace si::statistics {

namespace {

using UpgradeMember = dao::Status (SalesDataTableUpgrades::*)(dao::Database&, const QString&);

// The two public entries differ only in the pair of upgrade members they pass.
dao::Status Prepare(database::FileOpeners& openers, int slot, SalesDataTableUpgrades* upgrades,
                    UpgradeMember periodUpgrade, UpgradeMember yearUpgrade) {
  // The period-log opener puts the same file into the same handle as the sales-data opener, and also
  // names the week the file was chosen for, so the tables are named after the file's own week.
  dao::Result<database::HistoryFile> history = openers.OpenFilePeriodLogInvoice(slot);
  // Nothing is created when the file does not open; the failure is logged and returned.
  if (!history) {
    qCWarning(lcStatistics) << "statistics tables not prepared:" << history.error().description;
    return history.error();
  }
  const std::optional<StatisticsPeriod> current = StatisticsPeriodOf(history->periodCodeText);
  if (!current) return database::NoCurrentWeekError();
  dao::Database& db = history->db;

  dao::Resume steps;
  const auto prepare = [&](const QString& name, auto create, UpgradeMember upgrade) {
    dao::Status created = create(db, name);
    // TableExists is the ordinary case after the first handshake and is not recorded. The upgrade
    // still runs on an existing table, which is how a table of an older layout gains its columns.
    if (!created && created.error().code != dao::ErrorCode::TableExists) steps(created);
    // The upgrade runs even when creation failed for another reason, and its result is recorded as
    // well.
    if (upgrades) steps((upgrades->*upgrade)(db, name));
  };
  for (SalesDataKind kind : kSalesDataKinds) {
    prepare(PeriodTableName(kind, current->periodCode), database::CreateSalesDataPeriodTable, periodUpgrade);
  }
  for (SalesDataKind kind : kSalesDataKinds) {
    prepare(YearTableName(kind, current->year), database::CreateSalesDataYearTable, yearUpgrade);
  }
  // Only the last failure is returned; the number of failures is logged.
  if (!steps.failed()) return {};
  qCWarning(lcStatistics) << "statistics tables of" << current->periodCode << ":" << steps.failures()
                          << "step(s) failed, last:" << steps.last().description;
  return steps.last();
}

}  // namespace

dao::Status PrepareSalesDataTablesWithBonusColumns(database::FileOpeners& openers, int slot,
                                                   SalesDataTableUpgrades* upgrades) {
  return Prepare(openers, slot, upgrades, &SalesDataTableUpgrades::AddBonusColumnsToSalesDataPeriod,
                 &SalesDataTableUpgrades::AddBonusColumnsToSalesDataYear);
}

dao::Status PrepareSalesDataTablesWithOtherFixDiscountColumns(database::FileOpeners& openers, int slot,
                                                              SalesDataTableUpgrades* upgrades) {
  return Prepare(openers, slot, upgrades,
                 &SalesDataTableUpgrades::AddOtherFixDiscountColumnsToSalesDataPeriod,
                 &SalesDataTableUpgrades::AddOtherFixDiscountColumnsToSalesDataYear);
}

dao::Status CreateMissingSalesDataTables(dao::Database& historyDb, const StatisticsPeriod& period) {
  // Each name looked up in the catalog: the file holds every week's tables, which a list of all of them
  // would go through at every invoice.
  for (SalesDataKind kind : kSalesDataKinds) {
    const QString periodTable = PeriodTableName(kind, period.periodCode);
    // Tables are handled kind by kind, the period table before the year table. Tables created
    // before a failure stay created.
    dao::Result<bool> periodExists = historyDb.tableExists(periodTable);
    if (!periodExists) return periodExists.error();
    if (!*periodExists) {
      if (dao::Status s = database::CreateSalesDataPeriodTable(historyDb, periodTable); !s) return s;
    }
    const QString yearTable = YearTableName(kind, period.year);
    dao::Result<bool> yearExists = historyDb.tableExists(yearTable);
    if (!yearExists) return yearExists.error();
    if (!*yearExists) {
      if (dao::Status s = database::CreateSalesDataYearTable(historyDb, yearTable); !s) return s;
    }
  }
  return {};
}

}  // namespace si::statistics
