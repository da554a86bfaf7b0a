#include "dao/internal/connection.h"

#include <sqlite3.h>

#include "dao/internal/sql_functions.h"

namespace dao::internal {

namespace {

int openFlags(bool readOnly) {
  return (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
}

// Statement texts vary with queries and with the fields an update writes; past this many cached
// statements the idle ones are dropped.
constexpr std::size_t kMaxCachedStatements = 256;

// How long a statement waits for another process's lock before it reports a lock conflict.
constexpr int kBusyTimeoutMs = 100;

}  // namespace

Result<std::shared_ptr<Connection>> Connection::open(const QString& path, bool readOnly) {
  std::shared_ptr<Connection> conn(new Connection());
  conn->path_ = path;
  conn->readOnly_ = readOnly;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &conn->db_, openFlags(readOnly), nullptr);
  if (rc != SQLITE_OK) {
    Error error = sqliteError(conn->db_, rc, Activity::Open, path);
    sqlite3_close_v2(conn->db_);
    conn->db_ = nullptr;
    return error;
  }
  if (Status s = conn->configure(); !s) return s.error();
  return conn;
}

Status Connection::configure() {
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // A rollback journal, so one transaction can span attached files atomically (WAL cannot).
  for (const char* pragma : {"PRAGMA journal_mode=TRUNCATE", "PRAGMA synchronous=FULL"}) {
    const int rc = sqlite3_exec(db_, pragma, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && !readOnly_) return sqliteError(db_, rc, Activity::Open, path_);
  }
  return registerSqlFunctions(db_) ? Status() : makeError(ErrorCode::IoError);
}

Connection::~Connection() {
  close();
}

void Connection::finalizeAll() {
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  statements_.clear();
}

void Connection::dropIdleStatements() {
  for (auto it = statements_.begin(); it != statements_.end();) {
    if (sqlite3_stmt_busy(it->second)) {
      ++it;
    } else {
      sqlite3_finalize(it->second);
      it = statements_.erase(it);
    }
  }
}

void Connection::close() {
  if (!db_) return;
  finalizeAll();
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  txDepth = 0;
  endAttachments();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  host = nullptr;
  catalog.reset();
  catalogVersion = -1;
}

Status Connection::reopenReadWrite() {
  if (!readOnly_) return {};
  if (!db_) return makeError(ErrorCode::ObjectClosed);
  if (txDepth > 0) return makeError(ErrorCode::FileInUse, path_);
  sqlite3* fresh = nullptr;
  const int rc = sqlite3_open_v2(path_.toUtf8().constData(), &fresh, openFlags(false), nullptr);
  if (rc != SQLITE_OK) {
    Error error = sqliteError(fresh, rc, Activity::Open, path_);
    sqlite3_close_v2(fresh);
    return error;
  }
  finalizeAll();
  sqlite3_close_v2(db_);
  db_ = fresh;
  readOnly_ = false;
  catalog.reset();
  catalogVersion = -1;
  return configure();
}

Result<Statement> Connection::prepare(std::string_view sql, Activity activity, const QString& item) {
  if (!db_) return makeError(ErrorCode::ObjectClosed);
  const std::string key(sql);
  auto it = statements_.find(key);
  if (it != statements_.end()) {
    if (!sqlite3_stmt_busy(it->second)) return Statement(db_, it->second, false);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, key.data(), static_cast<int>(key.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) return sqliteError(db_, rc, activity, item);
    return Statement(db_, stmt, true);
  }
  if (statements_.size() >= kMaxCachedStatements) dropIdleStatements();
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v3(db_, key.data(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT,
                                    &stmt, nullptr);
  if (rc != SQLITE_OK) {
    Error error = sqliteError(db_, rc, activity, item);
    sqlite3_finalize(stmt);
    return error;
  }
  statements_.emplace(key, stmt);
  return Statement(db_, stmt, false);
}

void Connection::endAttachments() {
  for (const Attachment& a : attachments) {
    if (db_) sqlite3_exec(db_, ("DETACH " + a.alias).c_str(), nullptr, nullptr, nullptr);
    if (std::shared_ptr<Connection> file = a.file.lock(); file && file->host == this) {
      file->host = nullptr;
      file->alias.clear();
    }
  }
  attachments.clear();
}

qint64 Connection::lastInsertRowid() const {
  return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

int Connection::changes() const {
  return db_ ? sqlite3_changes(db_) : 0;
}

Status Connection::exec(const std::string& sql, Activity activity, const QString& item) {
  if (!db_) return makeError(ErrorCode::ObjectClosed);
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return sqliteError(db_, sqlite3_extended_errcode(db_), activity, item);
  return {};
}

}  // namespace dao::internal
