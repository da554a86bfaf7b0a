#pragma once

#include <QString>

#include "dao/database.h"
#include "dao/result.h"
#include "statistics/sales_data_kind.h"

namespace si::database {
class FileOpeners;
}

// The statistics tables of the current week and year: made when missing, and brought up to the newest
// measure columns, at the end of every server-master handshake; made when missing before a posting too.
namespace si::statistics {

// The in-place upgrades of statistics tables made by older versions (schema maintenance provides them).
// Each looks for its probe column, adds what a table lacks and fills the new columns of existing rows.
class SalesDataTableUpgrades {
 public:
  virtual ~SalesDataTableUpgrades() = default;
  virtual dao::Status AddBonusColumnsToSalesDataPeriod(dao::Database& historyDb, const QString& table) = 0;
  virtual dao::Status AddOtherFixDiscountColumnsToSalesDataPeriod(dao::Database& historyDb,
                                                                  const QString& table) = 0;
  virtual dao::Status AddBonusColumnsToSalesDataYear(dao::Database& historyDb, const QString& table) = 0;
  virtual dao::Status AddOtherFixDiscountColumnsToSalesDataYear(dao::Database& historyDb,
                                                                const QString& table) = 0;
};

// Called by the handshake's end, first the one, right after it the other, with the slot number of the
// outgoing link: opens the history file of the current week's year (the week the openers' CurrentPeriod
// names) into that invoice-family slot's InvoiceWorkDb, creates the five period tables of the week and
// the five year tables that are missing, and runs the upgrade of each (the bonus and discount measures,
// respectively BonusValue and OtherFixDiscount) when `upgrades` is given. Without a current week (or
// with a period month outside 1..12), or when the history file does not open, nothing is done and the
// error returned. Otherwise every table is tried: a table that exists is the ordinary case; any other
// failure does not stop the others and the last one is returned.
dao::Status PrepareSalesDataTablesWithBonusColumns(database::FileOpeners& openers, int slot,
                                                   SalesDataTableUpgrades* upgrades);
dao::Status PrepareSalesDataTablesWithOtherFixDiscountColumns(database::FileOpeners& openers, int slot,
                                                              SalesDataTableUpgrades* upgrades);

// Creates those of the ten tables of the period that historyDb lacks, in the full current layout.
dao::Status CreateMissingSalesDataTables(dao::Database& historyDb, const StatisticsPeriod& period);

}  // namespace si::statistics
