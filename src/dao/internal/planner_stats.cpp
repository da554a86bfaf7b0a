#include "dao/internal/planner_stats.h"

namespace dao::internal {

namespace {

// Below this many rows any index, or none, finds a row quickly.
constexpr qint64 kMinRows = 64;
// Statistics are taken again once the table has grown this many times over. Which index is selective
// rarely changes as a table grows, and every ANALYZE makes the connection prepare its statements again.
constexpr qint64 kGrowth = 4;

// The row count sqlite_stat1 holds for the table ("<rows> <rows per key> ..."), -1 when none.
qint64 analyzedRows(const Target& target, const TableInfo& table) {
  // A file that was never analyzed has no sqlite_stat1: the statement does not prepare.
  Result<Statement> stmt = target.exec->prepare(
      "SELECT stat FROM " + target.object("sqlite_stat1") + " WHERE tbl = ? LIMIT 1", Activity::Read);
  if (!stmt) return -1;
  stmt->bindText(0, table.name);
  Result<bool> row = stmt->step(Activity::Read);
  if (!row || !*row || stmt->isNull(0)) return -1;
  const QString stat = stmt->text(0);
  bool ok = false;
  const qint64 rows = stat.section(u' ', 0, 0).toLongLong(&ok);
  return ok ? rows : -1;
}

// At least the rows the table holds: "_rid" is never reused.
qint64 highestRowId(const Target& target, const TableSql& table) {
  Result<Statement> stmt =
      target.exec->prepare("SELECT max(\"_rid\") FROM " + table.from, Activity::Read, table.table().name);
  if (!stmt) return 0;
  Result<bool> row = stmt->step(Activity::Read, table.table().name);
  return row && *row ? stmt->int64(0) : 0;
}

}  // namespace

void refreshPlannerStatistics(const Target& target, TableSql& table) {
  // With one index or none there is nothing to choose.
  const TableInfo& whole = table.table().whole();
  if (whole.indexes.size() < 2) return;
  Connection& exec = *target.exec;
  if (exec.readOnly() || !exec.inTransaction()) return;
  TableSql::PlannerState& state = table.planner();
  if (!state.checked) {
    state.checked = true;
    state.analyzedRows = analyzedRows(target, whole);
    state.rows = highestRowId(target, table);
  }
  if (state.rows < kMinRows || (state.analyzedRows >= 0 && state.rows < kGrowth * state.analyzedRows)) return;
  // Statistics only steer the planner: a failure leaves the old ones and the query runs as before.
  (void)exec.exec("ANALYZE " + table.from, Activity::Write, table.table().name);
  state.analyzedRows = state.rows;
}

}  // namespace dao::internal
