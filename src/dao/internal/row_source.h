#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dao/internal/catalog.h"
#include "dao/internal/statement.h"
#include "dao/internal/table_sql.h"
#include "dao/internal/target.h"
#include "dao/result.h"
#include "dao/row_block.h"
#include "dao/value.h"
#include "dao/value_view.h"

namespace dao::internal {

// One row of a recordset: its identity and its values in field order, held in `values` or, for a
// snapshot kept in memory, read in place from row `at` of `block` (then `values` is empty).
struct Row {
  qint64 rid = 0;
  std::vector<Value> values;
  const RowBlock* block = nullptr;
  qint64 at = 0;

  ValueView view(int index) const { return block ? block->at(at, index) : ValueView(values[index]); }
  Value value(int index) const { return block ? block->value(at, index) : values[index]; }
};

// The SQL of a recordset's table where the recordset runs now: the table's shared TableSql under the
// target's schema name, which changes while the file is attached to another connection's transaction.
class TableStatements {
 public:
  explicit TableStatements(std::shared_ptr<const TableInfo> table) : table_(std::move(table)) {}

  const TableInfo& table() const { return *table_; }
  const std::shared_ptr<const TableInfo>& tableInfo() const { return table_; }
  TableSql& texts(const Target& target);

  // Reads "_rid" and the fields (in TableSql::columns order) from a stepped statement.
  void readRow(const Statement& stmt, Row& row) const;

 private:
  std::shared_ptr<const TableInfo> table_;
  std::shared_ptr<TableSql> sql_;
};

// Where a recordset's rows come from. Each source keeps its own position; a move that finds a row
// leaves it in `row` and returns true, one that finds none returns false (before the first or after
// the last row).
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual Result<bool> first(const Target& target, Row& row) = 0;
  virtual Result<bool> last(const Target& target, Row& row) = 0;
  virtual Result<bool> next(const Target& target, Row& row) = 0;
  virtual Result<bool> previous(const Target& target, Row& row) = 0;
  virtual Result<qint64> count(const Target& target) = 0;
  // A row this recordset added, resp. the current row it deleted.
  virtual void added(qint64) {}
  virtual void removed() {}
};

// Reads the row with identity `rid`; false when it no longer exists.
Result<bool> readRowById(const Target& target, TableStatements& sql, qint64 rid, Row& row);

std::unique_ptr<RowSource> makeTableSource(TableStatements& sql);
// The rows chosen by `select` (a statement whose first column is "_rid"), in its order. With
// `selectReadsFields` the fields follow (as TableSql::columns), and the first row is taken from there.
Result<std::unique_ptr<RowSource>> makeDynasetSource(TableStatements& sql, Statement& select,
                                                     bool selectReadsFields);
// A dynaset of one row, read just now.
std::unique_ptr<RowSource> makeDynasetSource(TableStatements& sql, Row row);
// Where a snapshot too large for memory can take its rows from inside SQLite: `query` on the committed
// contents of the file at `path`. Without a path (inside a transaction, whose writes only its own
// connection sees) the rows go to the temporary file one by one.
struct SnapshotOrigin {
  QString path;
  const Query* query = nullptr;
};
// The rows of `select` (columns as TableSql::columns), copied now; rows beyond `memoryBudget` bytes go
// to a temporary file, copied from `origin` when it has a path. `select` is kept stepping meanwhile, so
// the file cannot change between the rows read and the copy.
Result<std::unique_ptr<RowSource>> makeSnapshotSource(TableStatements& sql, Statement& select,
                                                      std::size_t memoryBudget, const SnapshotOrigin& origin);

}  // namespace dao::internal
