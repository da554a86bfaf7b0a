/*
 * Builds and caches the SQL texts of one table for a schema and reads one row by rowid into a Row,
 * the rowid from column 0 and the fields from column 1 on.
 */
#include "dao/internal/row_source.h"

namespace dao::internal {

TableSql& TableStatements::texts(const Target& target) {
  // The cached texts are reused only for the same schema.
  if (sql_ && sql_->schema() == target.schema) return *sql_;
  sql_ = target.file ? target.file->tableSql(table_, target.schema)
                     : std::make_shared<TableSql>(table_, target.schema);
  return *sql_;
}

void TableStatements::readRow(const Statement& stmt, Row& row) const {
  row.rid = stmt.int64(0);
  row.block = nullptr;
  row.values.clear();
  stmt.appendValues(1, table_->fields, row.values);
}

Result<bool> readRowById(const Target& target, TableStatements& sql, qint64 rid, Row& row) {
  Result<Statement> stmt = target.exec->prepare(sql.texts(target).byId, Activity::Read, sql.table().name);
  if (!stmt) return stmt.error();
  stmt->bindInt64(0, rid);
  Result<bool> found = stmt->step(Activity::Read, sql.table().name);
  // A failed step or no row (false) is returned as it is, leaving row untouched.
  if (!found || !*found) return found;
  sql.readRow(*stmt, row);
  return true;
}

}  // namespace dao::internal
