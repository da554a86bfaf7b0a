#pragma once

#include <QString>

#include <optional>

#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/result.h"
#include "statistics/line_measures.h"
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

// Adds `additions` (in order) to the kind's row for `key`: the first row whose select keys (values
// bound) are the key's, which takes them in the file, in one statement that reads nothing back (a Null
// counts 0): nullopt. Without such a row, a new row in AddNew with the kind's creation columns, 0 in
// every measure (fourteen in a period table, fourteen for each of the twelve months in a year table)
// and then the additions, which exists in the table only once the caller's update() succeeded. A
// missing table is an error, and so is an addition to a measure the table lacks.
dao::Result<std::optional<dao::Recordset>> AddToStatisticsRow(dao::Database& historyDb,
                                                              const StatisticsTable& table,
                                                              const StatisticsRowKey& key,
                                                              const MeasureAdditions& additions);

}  // namespace si::statistics
