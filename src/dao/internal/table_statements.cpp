#include "dao/internal/names.h"
#include "dao/internal/row_source.h"

namespace dao::internal {

const TableStatements::Texts& TableStatements::texts(const Target& target) {
  if (!texts_.from.empty() && schema_ == target.schema) return texts_;
  schema_ = target.schema;
  Texts t;
  std::string fieldList, placeholders;
  for (const Field& f : table_->fields) {
    if (!fieldList.empty()) {
      fieldList += ", ";
      placeholders += ", ";
    }
    fieldList += quoted(f.name);
    placeholders += '?';
  }
  t.columns = "\"_rid\", " + fieldList;
  t.from = target.table(table_->name);
  const std::string select = "SELECT " + t.columns + " FROM " + t.from;
  t.first = select + " ORDER BY \"_rid\" LIMIT 1";
  t.last = select + " ORDER BY \"_rid\" DESC LIMIT 1";
  t.next = select + " WHERE \"_rid\" > ? ORDER BY \"_rid\" LIMIT 1";
  t.previous = select + " WHERE \"_rid\" < ? ORDER BY \"_rid\" DESC LIMIT 1";
  t.byId = select + " WHERE \"_rid\" = ?";
  t.count = "SELECT count(*) FROM " + t.from;
  t.insert = "INSERT INTO " + t.from + " (" + fieldList + ") VALUES (" + placeholders + ")";
  t.remove = "DELETE FROM " + t.from + " WHERE \"_rid\" = ?";
  t.countAmong = "SELECT count(*) FROM " + t.from + " WHERE \"_rid\" IN (SELECT value FROM json_each(?))";
  t.autoNumber = "UPDATE " + target.object("_dao_tables") +
                 " SET next_autonumber = next_autonumber + 1 WHERE name = ? RETURNING next_autonumber - 1";
  texts_ = std::move(t);
  return texts_;
}

void TableStatements::readRow(const Statement& stmt, Row& row) const {
  row.rid = stmt.int64(0);
  const std::size_t n = table_->fields.size();
  row.values.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    row.values[i] = stmt.value(static_cast<int>(i) + 1, table_->fields[i].type);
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
