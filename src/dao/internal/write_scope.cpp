/*
 * Begins, commits and rolls back WriteScopes. With the executing connection's txDepth at 0 the
 * scope is an outer write transaction from beginWrite; otherwise it is a numbered SAVEPOINT.
 * Either way txDepth goes up. commit() issues COMMIT or RELEASE, then calls endScope(), and a
 * failed commit rolls back. rollback(), which the destructor also runs, undoes the work and then
 * drops the file's catalogs and those of attached files.
 */
#include "dao/internal/write_scope.h"

namespace dao::internal {

void forgetCaches(Connection& file) {
  file.forgetCatalog();
}

namespace {

// SAVEPOINT or RELEASE inside a transaction: neither changes the schema, so a catalog of the file found
// current stays current (see Connection::catalogStillCurrent).
Status savepointCommand(const Target& target, const std::string& sql, Activity activity,
                        const QString& item) {
  Connection& conn = *target.exec;
  // This is asked before the command runs, so a catalog is marked checked again afterwards only if
  // it was current beforehand.
  const bool current = target.file && target.file->catalogStillCurrent(conn);
  if (Status s = conn.exec(sql, activity, item); !s) return s;
  if (current) target.file->noteCatalogChecked(conn);
  return {};
}

}  // namespace

WriteScope::WriteScope(const Target& target, std::string savepoint, Activity activity, const QString& item)
    : target_(target), savepoint_(std::move(savepoint)), activity_(activity), item_(item) {}

WriteScope::WriteScope(WriteScope&& other) noexcept
    : target_(other.target_),
      savepoint_(std::move(other.savepoint_)),
      activity_(other.activity_),
      item_(other.item_),
      active_(std::exchange(other.active_, false)) {}

Result<WriteScope> WriteScope::begin(const Target& target, Activity activity, const QString& item) {
  Connection& conn = *target.exec;
  // A connection whose transaction was aborted refuses new scopes with that same error.
  if (const Error* aborted = conn.aborted()) return *aborted;
  if (conn.txDepth == 0) {
    conn.detachUnwanted({});
    if (Status s = conn.beginWrite({target.schema}, activity, item); !s) return s.error();
    ++conn.txDepth;
    return WriteScope(target, std::string(), activity, item);
  }
  // Savepoint names come from a per-connection counter (dao_w1, dao_w2, ...), so nested scopes get
  // distinct names.
  std::string name = "dao_w" + std::to_string(++conn.nextName);
  if (Status s = savepointCommand(target, "SAVEPOINT " + name, activity, item); !s) return s.error();
  ++conn.txDepth;
  return WriteScope(target, std::move(name), activity, item);
}

Status WriteScope::commit() {
  if (!active_) return makeError(ErrorCode::ObjectClosed);
  Connection& conn = *target_.exec;
  const Status s = savepoint_.empty() ? conn.exec("COMMIT", activity_, item_)
                                      : savepointCommand(target_, "RELEASE " + savepoint_, activity_, item_);
  if (!s) {
    // A failed COMMIT or RELEASE undoes the scope before the error is returned.
    rollback();
    return s;
  }
  active_ = false;
  if (savepoint_.empty()) conn.noteCommitted();
  conn.endScope();
  return {};
}

void WriteScope::rollback() {
  if (!active_) return;
  active_ = false;
  Connection& conn = *target_.exec;
  // With the connection closed, nothing is issued and no cache is dropped.
  if (!conn.isOpen()) return;
  // An aborted transaction has nothing left to roll back: SQLite did it.
  if (!conn.aborted()) {
    if (savepoint_.empty()) {
      (void)conn.exec("ROLLBACK", activity_);
    } else {
      (void)conn.exec("ROLLBACK TO " + savepoint_, activity_);
      (void)conn.exec("RELEASE " + savepoint_, activity_);
    }
  }
  conn.endScope();
  forgetCaches(*target_.file);
  conn.forgetCatalogsWithAttached();
}

WriteScope::~WriteScope() {
  rollback();
}

}  // namespace dao::internal
