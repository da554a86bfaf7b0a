#pragma once

#include <QString>

#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/result.h"
#include "statistics/sales_data_kind.h"
#include "statistics/statistics_row_key.h"

namespace si::statistics {

// One statistics table: a period table (month 0) or a year table whose month columns are posted.
struct StatisticsTable {
  SalesDataKind kind;
  QString name;
  int month = 0;  // 0: the period table; 1..12: the year table's month
};

StatisticsTable PeriodTable(SalesDataKind kind, const StatisticsPeriod& period);
StatisticsTable YearTable(SalesDataKind kind, const StatisticsPeriod& period);

// Selects the kind's row for `key` (every select key of the kind, values bound) and leaves it ready for
// the caller's measures: the first row found as the current row (its measures are added to it in the
// file, see AddLineMeasures), or a new row in AddNew with the kind's creation columns and 0 in every
// measure (fourteen in a period table, fourteen for each of the twelve months in a year table), which
// exists in the table only once the caller's update() succeeded. A missing table is an error.
dao::Result<dao::Recordset> FindOrAddStatisticsRow(dao::Database& historyDb, const StatisticsTable& table,
                                                   const StatisticsRowKey& key);

}  // namespace si::statistics
