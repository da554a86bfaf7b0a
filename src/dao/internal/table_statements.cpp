#include "dao/internal/row_source.h"

namespace dao::internal {

TableSql& TableStatements::texts(const Target& target) {
  if (sql_ && sql_->schema() == target.schema) return *sql_;
  sql_ = target.file ? target.file->tableSql(table_, target.schema)
                     : std::make_shared<TableSql>(table_, target.schema);
  return *sql_;
}

void TableStatements::readRow(const Statement& stmt, Row& row) const {
  row.rid = stmt.int64(0);
  const std::size_t n = table_->fields.size();
  row.values.clear();
  row.values.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    row.values.push_back(stmt.value(static_cast<int>(i) + 1, table_->fields[i].type));
}

Result<bool> readRowById(const Target& target, TableStatements& sql, qint64 rid, Row& row) {
  Result<Statement> stmt = target.exec->prepare(sql.texts(target).byId, Activity::Read, sql.table().name);
  if (!stmt) return stmt.error();
  stmt->bindInt64(0, rid);
  Result<bool> found = stmt->step(Activity::Read, sql.table().name);
  if (!found || !*found) return found;
  sql.readRow(*stmt, row);
  return true;
}

}  // namespace dao::internal
