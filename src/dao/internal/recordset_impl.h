#pragma once

#include <memory>
#include <vector>

#include "dao/internal/database_state.h"
#include "dao/internal/row_source.h"
#include "dao/recordset.h"

namespace dao::internal {

// The shared state behind Recordset handles: where the rows come from, the current row, the position
// flags and the edit buffer.
class RecordsetImpl {
 public:
  RecordsetImpl(std::shared_ptr<DatabaseState> db, std::shared_ptr<const TableInfo> table, RecordsetType type)
      : db(std::move(db)), sql(std::move(table)), type(type) {}

  // Where to run now; ObjectClosed once the recordset or its database is closed.
  Result<Target> target(bool write) const {
    if (closed) return makeError(ErrorCode::ObjectClosed);
    return db->target(write);
  }
  // Takes the outcome of a move: a found row becomes current.
  Status settle(const Result<bool>& found, bool forward, bool jump);
  void cancelEdit() {
    mode = EditMode::None;
    buffer.clear();
    dirty.clear();
  }

  std::shared_ptr<DatabaseState> db;
  TableStatements sql;
  RecordsetType type;
  std::unique_ptr<RowSource> source;

  Row current;
  bool onRow = false;
  bool deleted = false;
  bool bof = true;
  bool eof = true;

  EditMode mode = EditMode::None;
  std::vector<Value> buffer;
  std::vector<char> dirty;
  bool closed = false;
};

// Makes the recordset current on its first row (or at BOF and EOF when it is empty).
Result<Recordset> startRecordset(std::shared_ptr<RecordsetImpl> impl, const Target& target);

}  // namespace dao::internal
