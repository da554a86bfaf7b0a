/*
 * Opens and creates database files for one workspace and keeps weak references to their states, so
 * that closeDatabases can shut them. Both operations resolve the path first. createDatabase writes
 * a new file, then opens it shared with the same password. Each open acquires a connection from
 * the engine core's registry and wraps it in a new DatabaseState, which is handed to the returned
 * Database.
 */
#include "dao/workspace.h"

#include <algorithm>

#include "dao/internal/database_state.h"
#include "dao/internal/file_create.h"
#include "platform/file_names.h"

namespace dao {

Workspace::Workspace(std::weak_ptr<internal::EngineCore> core, QString name, bool isDefault)
    : core_(std::move(core)), name_(std::move(name)), default_(isDefault) {}

Result<Database> Workspace::createDatabase(const QString& path, const QString& locale,
                                           const QString& password) {
  // A closed workspace or an expired engine core refuses with ObjectClosed before any file is
  // written.
  if (!open_ || core_.expired()) return makeError(ErrorCode::ObjectClosed);
  const QString resolved = si::platform::ResolvePath(path);
  if (Status s = internal::createDatabaseFile(resolved, locale, password); !s) return s.error();
  return openDatabase(resolved, OpenMode::Shared, password);
}

Result<Database> Workspace::openDatabase(const QString& path, OpenMode mode, const QString& password) {
  std::shared_ptr<internal::EngineCore> core = core_.lock();
  if (!open_ || !core) return makeError(ErrorCode::ObjectClosed);
  const QString resolved = si::platform::ResolvePath(path);
  Result<std::shared_ptr<internal::Connection>> conn = core->registry.acquire(resolved, mode, password);
  if (!conn) return conn.error();
  auto state = std::make_shared<internal::DatabaseState>();
  state->core = core;
  state->conn = *conn;
  state->path = resolved;
  state->readOnly = mode == OpenMode::ReadOnly;
  state->exclusive = mode == OpenMode::Exclusive;
  // Expired entries are pruned on each open, so the list does not grow with states that are
  // already gone.
  std::erase_if(databases_, [](const auto& weak) { return weak.expired(); });
  databases_.push_back(state);
  return internal::Access::make(std::move(state));
}

void Workspace::closeDatabases() {
  for (const auto& weak : databases_)
    if (auto state = weak.lock()) state->close();
  databases_.clear();
}

void Workspace::close() {
  // The default workspace is never closed, and a second close does nothing.
  if (default_ || !open_) return;
  closeDatabases();
  // open_ is cleared before the workspace leaves the core's list, so later creates and opens
  // through it return ObjectClosed.
  open_ = false;
  if (auto core = core_.lock())
    std::erase_if(core->workspaces, [this](const auto& ws) { return ws.get() == this; });
}

}  // namespace dao
