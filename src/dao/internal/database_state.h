#pragma once

#include <memory>

#include "dao/database.h"
#include "dao/internal/connection.h"
#include "dao/internal/engine_core.h"
#include "dao/internal/target.h"
#include "dao/recordset.h"

namespace dao::internal {

class RecordsetImpl;

// One open of a file: what every copy of a Database handle (and its recordsets) shares.
struct DatabaseState {
  std::shared_ptr<EngineCore> core;
  std::shared_ptr<Connection> conn;
  QString path;
  bool readOnly = false;
  bool exclusive = false;
  bool closed = false;

  ~DatabaseState() { close(); }
  void close();
  // Where this file's SQL runs now; ObjectClosed after a close, ReadOnly for writes on a read-only open.
  Result<Target> target(bool write) const;
};

// Reaches the private parts of the public handles inside the layer.
struct Access {
  static const std::shared_ptr<DatabaseState>& state(const Database& db) { return db.state_; }
  static Database make(std::shared_ptr<DatabaseState> state) { return Database(std::move(state)); }
  static Recordset makeRecordset(std::shared_ptr<RecordsetImpl> impl) { return Recordset(std::move(impl)); }
};

}  // namespace dao::internal

namespace dao::internal {

// The target of a handle, ObjectClosed for a closed or default-constructed one.
inline Result<Target> targetOf(const Database& db, bool write) {
  const auto& state = Access::state(db);
  if (!state) return makeError(ErrorCode::ObjectClosed);
  return state->target(write);
}

}  // namespace dao::internal
