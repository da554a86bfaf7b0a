#pragma once

#include <cstdint>
#include <memory>
#include <string>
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
  // Whether target() would give a target: neither the recordset nor its database is closed.
  bool usable() const { return !closed && !db->closed && db->conn && db->conn->isOpen(); }
  // Takes the outcome of a move: a found row becomes current. A jump (first, last) that finds none
  // leaves the recordset at BOF and EOF and fails with NoCurrentRecord.
  Status settle(const Target& target, const Result<bool>& found, bool forward, bool jump);
  // The position after a move that found a row or not; returns `found`.
  bool place(const Target& target, bool found, bool forward, bool jump);
  void cancelEdit() {
    mode = EditMode::None;
    buffer.clear();
    dirty.clear();
  }

  // The position of a field, ignoring case; -1 when absent. Callers mostly go through the fields in
  // order, or read a field and then assign it, so the field after the last one found and that one are
  // tried first.
  int fieldIndex(QStringView name) const {
    const std::vector<Field>& fields = sql.table().fields;
    for (std::size_t guess : {lastField + 1, lastField}) {
      if (guess < fields.size() && NameIndex::sameIgnoringCase(fields[guess].name, name)) {
        lastField = guess;
        return static_cast<int>(guess);
      }
    }
    const int index = sql.table().fieldIndex(name);
    if (index >= 0) lastField = static_cast<std::size_t>(index);
    return index;
  }

  // Notes that the current row's values were read from the file (or written to it) through `target`.
  void markRowRead(const Target& target);
  // Whether the file still holds the current row as read: the read happened inside the transaction
  // that is still open on the same connection, and nothing has written through that connection since.
  bool rowStillAsRead(const Target& target) const;
  void forgetRowRead() { readMark.valid = false; }

  std::shared_ptr<DatabaseState> db;
  TableStatements sql;
  RecordsetType type;
  std::unique_ptr<RowSource> source;

  Row current;
  bool onRow = false;
  bool deleted = false;
  bool bof = true;
  bool eof = true;

  struct ReadMark {
    bool valid = false;
    std::weak_ptr<const Connection> exec;
    std::uint64_t writeCount = 0;
  };
  ReadMark readMark;

  EditMode mode = EditMode::None;
  std::vector<Value> buffer;
  std::string dirty;  // one char per field, 1 when assigned since addNew()/edit()
  bool closed = false;
  mutable std::size_t lastField = static_cast<std::size_t>(-1);
};

// Makes the recordset current on its first row (or at BOF and EOF when it is empty).
Result<Recordset> startRecordset(std::shared_ptr<RecordsetImpl> impl, const Target& target);

}  // namespace dao::internal
