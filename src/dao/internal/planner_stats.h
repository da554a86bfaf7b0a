#pragma once

#include "dao/internal/table_sql.h"
#include "dao/internal/target.h"

namespace dao::internal {

// Keeps SQLite's planner statistics (sqlite_stat1) of a table fresh enough for its queries. A condition
// with several indexed equalities ("ItemCode = ? And WHCode = ?", each column with its own index) can
// use one index only; without statistics SQLite takes any of them, often one that matches most of the
// table. The statistics do not change any result (rows always come in the query's order, then "_rid").
//
// Called when a query with a condition opens. Inside a transaction of a writable file, a table that
// holds some rows and was never analyzed, or has grown to several times the rows it had when it was,
// is analyzed now; ANALYZE looks at a bounded number of rows per index (analysis_limit),
// so its cost does not grow with the table. Outside transactions nothing is written. Failures only
// leave the statistics as they were.
void refreshPlannerStatistics(const Target& target, TableSql& table);

}  // namespace dao::internal
