/*
 * Owns one SQLite handle for a file, together with everything cached against it: prepared
 * statements, the file's catalog with the table SQL, projections and row memos derived from it,
 * and the files attached for transactions that span several files. open() makes the handle and
 * configure() sets it up; close() and reopenReadWrite() tear the same state down in a fixed order.
 * writes_ rises on close, reopen and detaches, and catalogStillCurrent compares exec.writeCount()
 * with the value saved by noteCatalogChecked. txDepth, aborted_ and rowsWrittenInTransaction_
 * follow nested write scopes: a failure that made SQLite roll back is remembered until the
 * outermost scope ends.
 */
#include "dao/internal/connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "dao/internal/catalog.h"
#include "dao/internal/names.h"
#include "dao/internal/sql_functions.h"
#include "dao/internal/table_sql.h"

namespace dao::internal {

namespace {

// NOMUTEX puts the handle in SQLite's multi-thread mode, so one connection must not be used by two
// threads at once.
int openFlags(bool readOnly) {
  return (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
}

// Each file's journal and syncing, for the connection's own file and every file attached to it. A
// rollback journal, so one transaction can span attached files atomically (WAL cannot).
constexpr const char* kFilePragmas[] = {"journal_mode=TRUNCATE", "synchronous=FULL"};

// How long a statement waits for another process's lock before it reports a lock conflict.
constexpr int kBusyTimeoutMs = 100;

// Rows of each index ANALYZE looks at: enough to tell a selective index from an unselective one, and
// a bounded cost on tables of any size.
constexpr const char* kAnalysisLimit = "PRAGMA analysis_limit=1000";

// Tables whose SQL is kept; past this many the kept SQL is dropped and made again on use.
constexpr std::size_t kMaxTableSql = 512;

// Files kept attached besides those of the transaction starting (SQLite allows ten attached files).
constexpr std::size_t kMaxKeptAttachments = 4;

}  // namespace

// A given FullDiskLog is shared with the caller; without one, the connection gets its own.
Result<std::shared_ptr<Connection>> Connection::open(const QString& path, bool readOnly,
                                                     std::shared_ptr<FullDiskLog> fullDisk) {
  std::shared_ptr<Connection> conn(new Connection());
  conn->path_ = path;
  conn->readOnly_ = readOnly;
  conn->fullDisk_ = fullDisk ? std::move(fullDisk) : std::make_shared<FullDiskLog>();
  // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed before the
  // error is returned.
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &conn->db_, openFlags(readOnly), nullptr);
  if (rc != SQLITE_OK) {
    Error error = sqliteError(conn->db_, rc, Activity::Open, path);
    sqlite3_close_v2(conn->db_);
    conn->db_ = nullptr;
    return error;
  }
  // On failure, conn is released, and its destructor's close() closes the handle.
  if (Status s = conn->configure(); !s) return s.error();
  return conn;
}

Status Connection::configure() {
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  for (const char* pragma : kFilePragmas) {
    const int rc = sqlite3_exec(db_, (std::string("PRAGMA ") + pragma).c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && !readOnly_) return sqliteError(db_, rc, Activity::Open, path_);
  }
  (void)sqlite3_exec(db_, kAnalysisLimit, nullptr, nullptr, nullptr);
  return registerSqlFunctions(db_) ? Status() : makeError(ErrorCode::IoError);
}

Connection::~Connection() {
  close();
}

// A statement a Statement still borrows cannot be finalized yet, so it is marked released and
// moved to released_. Entries already in released_ that are no longer borrowed are dropped first.
void Connection::finalizeAll() {
  std::erase_if(released_, [](const std::unique_ptr<CachedStatement>& c) { return !c->borrowed; });
  for (auto& [sql, cached] : statements_) {
    if (cached->borrowed) {
      cached->released = true;
      released_.push_back(std::move(cached));
    } else {
      sqlite3_finalize(cached->stmt);
    }
  }
  statements_.clear();
}

bool Connection::inTransaction() const {
  return db_ && !sqlite3_get_autocommit(db_);
}

const SqlText& Connection::schemaVersionSql(const std::string& schema) {
  auto it = schemaVersionSql_.find(schema);
  if (it == schemaVersionSql_.end())
    it = schemaVersionSql_.emplace(schema, SqlText("PRAGMA " + schema + ".schema_version")).first;
  return it->second;
}

// Valid only when exec is inside a transaction, because outside one another connection may change
// the schema between statements. The weak pointer and write count let catalogStillCurrent tell
// whether exec has since written or been replaced.
void Connection::noteCatalogChecked(const Connection& exec) {
  catalogCheck_.valid = catalog_ && exec.inTransaction();
  catalogCheck_.exec = exec.weak_from_this();
  catalogCheck_.writeCount = exec.writeCount();
}

// Comparing the locked weak pointer's address means a destroyed exec, even one whose address was
// reused, never matches.
bool Connection::catalogStillCurrent(const Connection& exec) const {
  if (!catalogCheck_.valid || !catalog_ || catalogCheck_.writeCount != exec.writeCount() ||
      !exec.inTransaction())
    return false;
  return catalogCheck_.exec.lock().get() == &exec;
}

// The SQL, projections and row memos are keyed by TableInfo address. They go with the old catalog,
// whose entries may be freed and their addresses reused.
void Connection::setCatalog(std::shared_ptr<const Catalog> catalog, int version) {
  catalogCheck_.valid = false;
  tableSql_.clear();
  projections_.clear();
  rowMemos_.clear();
  catalog_ = std::move(catalog);
  catalogVersion_ = version;
}

// Only the caches of the replaced entries are dropped. Every other entry is shared with the new
// catalog, so its caches stay good. Cached SQL is matched through whole(), so the SQL of
// projections of a dropped table goes too.
void Connection::changeCatalog(std::shared_ptr<const Catalog> catalog, int version,
                               const std::vector<const TableInfo*>& gone) {
  catalogCheck_.valid = false;
  for (const TableInfo* table : gone) {
    std::erase_if(tableSql_, [table](const auto& kept) { return &kept.second->table().whole() == table; });
    std::erase_if(projections_, [table](const auto& kept) { return kept.first.pointer == table; });
    rowMemos_.erase(table);
  }
  catalog_ = std::move(catalog);
  catalogVersion_ = version;
}

void Connection::forgetCatalog() {
  setCatalog(nullptr, -1);
}

// Keyed by entry address and schema. When the map is full it is cleared as a whole instead of
// evicting one. The whole table's SQL is made first, and that recursion may itself clear the map
// before this entry goes in.
std::shared_ptr<TableSql> Connection::tableSql(const std::shared_ptr<const TableInfo>& table,
                                               const std::string& schema) {
  auto key = std::make_pair(table.get(), schema);
  auto it = tableSql_.find(key);
  if (it != tableSql_.end()) return it->second;
  if (tableSql_.size() >= kMaxTableSql) tableSql_.clear();
  // A projection steers the planner by its whole table's statistics.
  std::shared_ptr<TableSql> whole = table->base ? tableSql(table->base, schema) : nullptr;
  auto sql = std::make_shared<TableSql>(table, schema, whole);
  tableSql_.emplace(std::move(key), sql);
  return sql;
}

// Only the memo keyed by the whole table's current entry learns the written row.
void Connection::noteUpdate(const TableInfo& table, const std::string& written) {
  if (rowMemos_.empty()) return;
  const TableInfo& whole = table.whole();
  auto it = rowMemos_.find(&whole);
  if (it != rowMemos_.end()) {
    it->second.updated(table, written);
    return;
  }
  // A recordset opened before the catalog was read again writes the table by its old definition,
  // whose field positions may differ: the table's memo forgets everything.
  for (auto& [info, memo] : rowMemos_)
    if (info->name.compare(whole.name, Qt::CaseInsensitive) == 0) memo = RowMemo();
}

// Cached per entry address and field list. A failed projection is not cached, so it fails again on
// the next request.
Result<std::shared_ptr<const TableInfo>> Connection::projection(const std::shared_ptr<const TableInfo>& table,
                                                                const std::vector<QString>& fields) {
  auto it = projections_.find(ProjectionKey::View{table.get(), {fields}});
  if (it != projections_.end()) return it->second;
  Result<std::shared_ptr<const TableInfo>> made = projectTable(table, fields);
  if (!made) return made;
  if (projections_.size() >= kMaxTableSql) projections_.clear();
  projections_.emplace(ProjectionKey{table.get(), {fields}}, *made);
  return made;
}

// Leaves borrowed statements in place, so the cache can stay above its limit while many are in
// use.
void Connection::dropIdleStatements() {
  for (auto it = statements_.begin(); it != statements_.end();) {
    if (it->second->borrowed) {
      ++it;
    } else {
      sqlite3_finalize(it->second->stmt);
      it = statements_.erase(it);
    }
  }
}

// Statements are finalized before ROLLBACK and close. Scope state, attachments, the host link and
// the catalog are then reset, so a closed connection looks like one with no transaction.
// sqlite3_close_v2 keeps the handle alive until statements still held in released_ are finalized.
// A second call does nothing.
void Connection::close() {
  if (!db_) return;
  finalizeAll();
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  ++writes_;
  txDepth = 0;
  aborted_.reset();
  rowsWrittenInTransaction_ = false;
  detachAll();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  host = nullptr;
  forgetCatalog();
}

// Refused inside a write scope with FileInUse. The new handle is opened before the old one is
// touched, so a failed open leaves the read-only connection usable. The catalog is forgotten, and
// configure() runs on the new handle.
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
  detachAll();
  finalizeAll();
  sqlite3_close_v2(db_);
  db_ = fresh;
  ++writes_;
  readOnly_ = false;
  forgetCatalog();
  return configure();
}

Result<Statement> Connection::prepare(std::string_view sql, Activity activity, const QString& item) {
  return prepare(TextKey{sql, SqlText::hashOf(sql)}, activity, item);
}

Result<Statement> Connection::prepare(const SqlText& sql, Activity activity, const QString& item) {
  return prepare(TextKey{sql.text, sql.hash}, activity, item);
}

// An idle cached statement is reused. One already borrowed gets a fresh, uncached copy, so two
// callers never step the same statement. New statements are prepared persistent and cached, and
// idle ones are finalized first once the cache reaches kStatementCacheLimit.
Result<Statement> Connection::prepare(TextKey key, Activity activity, const QString& item) {
  if (!db_) return makeError(ErrorCode::ObjectClosed);
  const std::string_view sql = key.text;
  auto it = statements_.find(key);
  if (it != statements_.end()) {
    if (!it->second->borrowed) return Statement(db_, *it->second, this);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) return sqliteError(db_, rc, activity, item);
    return Statement(db_, stmt, this);
  }
  if (statements_.size() >= kStatementCacheLimit) dropIdleStatements();
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &stmt, nullptr);
  if (rc != SQLITE_OK) {
    Error error = sqliteError(db_, rc, activity, item);
    sqlite3_finalize(stmt);
    return error;
  }
  auto cached = std::make_unique<CachedStatement>();
  cached->stmt = stmt;
  return Statement(db_, *statements_.emplace(std::string(sql), std::move(cached)).first->second, this);
}

// The path is bound as a parameter, while the alias goes into the SQL text as it is given.
Status Connection::attach(const QString& path, const std::string& alias, Activity activity,
                          const QString& item) {
  {
    Result<Statement> stmt = prepare("ATTACH ? AS " + alias, activity, item);
    if (!stmt) return stmt.error();
    stmt->bindText(0, path);
    if (Status s = stmt->run(activity, item); !s) return s;
  }
  // An attached file starts with SQLite's defaults (a journal deleted after each commit). Another
  // rollback journal would keep the commits atomic, so a file left as it was is no reason to fail.
  for (const char* pragma : kFilePragmas) (void)exec("PRAGMA " + alias + '.' + pragma, activity, item);
  return {};
}

// Returns the first "<prefix><n>" not in use, counting from 1. With prefix "a" and a1 and a2
// attached, the result is a3.
std::string Connection::attachmentAlias(const char* prefix) const {
  for (int n = 1;; ++n) {
    std::string alias = prefix + std::to_string(n);
    bool used = false;
    for (const Attachment& a : attachments) used = used || a.alias == alias;
    if (!used) return alias;
  }
}

// At the end of a transaction, the host link of each file hosted here is cleared. An attachment
// survives only if it is marked keep, its file is still open and the handle exists; the rest are
// detached.
void Connection::endAttachments() {
  if (attachments.empty()) return;
  ++writes_;
  std::vector<Attachment> kept;
  for (Attachment& a : attachments) {
    std::shared_ptr<Connection> file = a.file.lock();
    if (file && file->host == this) {
      file->host = nullptr;
      file->alias.clear();
    }
    if (a.keep && file && file->isOpen() && db_) {
      kept.push_back(std::move(a));
    } else if (db_) {
      sqlite3_exec(db_, ("DETACH " + a.alias).c_str(), nullptr, nullptr, nullptr);
    }
  }
  attachments = std::move(kept);
}

// Live attachments that are not wanted are counted, then walked oldest first, detaching them while
// the count exceeds kMaxKeptAttachments. Six unwanted with a limit of 4 detaches the first two (6
// to 5 to 4) and keeps the rest. Attachments whose file is gone or closed are always detached.
void Connection::detachUnwanted(const std::vector<const Connection*>& wanted) {
  const auto isLive = [](const std::shared_ptr<Connection>& file) { return file && file->isOpen(); };
  const auto isWanted = [&](const std::shared_ptr<Connection>& file) {
    return std::find(wanted.begin(), wanted.end(), file.get()) != wanted.end();
  };
  std::size_t others = 0;
  for (const Attachment& a : attachments) {
    std::shared_ptr<Connection> file = a.file.lock();
    if (isLive(file) && !isWanted(file)) ++others;
  }
  // Oldest first: those beyond the few kept besides the wanted ones go.
  std::vector<Attachment> kept;
  for (Attachment& a : attachments) {
    std::shared_ptr<Connection> file = a.file.lock();
    if (isLive(file) && (isWanted(file) || others <= kMaxKeptAttachments)) {
      kept.push_back(std::move(a));
      continue;
    }
    if (isLive(file)) --others;
    ++writes_;
    if (db_) sqlite3_exec(db_, ("DETACH " + a.alias).c_str(), nullptr, nullptr, nullptr);
  }
  attachments = std::move(kept);
}

// Only attachments marked keep count; null otherwise.
const std::string* Connection::keptAlias(const Connection& file) const {
  for (const Attachment& a : attachments)
    if (a.keep && a.file.lock().get() == &file) return &a.alias;
  return nullptr;
}

void Connection::detachAll() {
  if (attachments.empty()) return;
  ++writes_;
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

// BEGIN alone defers the lock. The no-op DELETE per schema makes a lock conflict show at the
// start, and a failure rolls back so no half-begun transaction stays open.
Status Connection::beginWrite(const std::vector<std::string>& schemas, Activity activity,
                              const QString& item) {
  if (Status s = exec("BEGIN", activity, item); !s) return s;
  for (const std::string& schema : schemas) {
    // A write that changes nothing takes the file's write lock, and waits for it, as BEGIN IMMEDIATE
    // would.
    Result<Statement> lock = prepare("DELETE FROM " + quoted(schema) + "._dao_meta WHERE 0", activity, item);
    const Status locked = lock ? lock->run(activity, item) : Status(lock.error());
    if (!locked) {
      (void)exec("ROLLBACK", activity, item);
      return locked;
    }
  }
  return {};
}

// When noteWrite() returns an error, the SQL is not run. SQLITE_FULL is found in the low byte of
// the extended code, which holds the primary result code.
Status Connection::exec(const std::string& sql, Activity activity, const QString& item) {
  if (!db_) return makeError(ErrorCode::ObjectClosed);
  if (const Error* refused = noteWrite()) return *refused;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    const int code = sqlite3_extended_errcode(db_);
    Error error = sqliteError(db_, code, activity, item);
    noteFailure(error, (code & 0xff) == SQLITE_FULL);
    return error;
  }
  return {};
}

// A full disk is reported with the paths of the files hosted here. An abort is recorded only
// inside a scope, only for the first failure, and only when SQLite is already back in autocommit,
// meaning the error rolled the transaction back. The catalogs of this and every attached file are
// forgotten then.
void Connection::noteFailure(const Error& error, bool diskFull) {
  if (diskFull) {
    QStringList attached;
    for (const Attachment& a : attachments)
      if (std::shared_ptr<Connection> file = a.file.lock(); file && file->host == this)
        attached << file->path();
    fullDisk_->refused(path_, attached);
  }
  if (txDepth == 0 || aborted_ || !db_ || !sqlite3_get_autocommit(db_)) return;
  aborted_ = error;
  forgetCatalogsWithAttached();
}

// Outside a transaction the write is already committed, so the log is told at once; inside one,
// noteCommitted tells it.
void Connection::noteRowsWritten() {
  if (inTransaction()) {
    rowsWrittenInTransaction_ = true;
  } else {
    fullDisk_->committed();
  }
}

// Runs only if rows were written since the last commit, and also tells the logs of the files
// hosted here.
void Connection::noteCommitted() {
  if (!std::exchange(rowsWrittenInTransaction_, false)) return;
  fullDisk_->committed();
  for (const Attachment& a : attachments)
    if (std::shared_ptr<Connection> file = a.file.lock(); file && file->host == this)
      file->fullDisk_->committed();
}

void Connection::forgetCatalogsWithAttached() {
  forgetCatalog();
  for (const Attachment& a : attachments)
    if (std::shared_ptr<Connection> file = a.file.lock()) file->forgetCatalog();
}

// Only the end of the outermost scope clears the recorded abort and the written flag. At depth 0
// nothing changes.
void Connection::endScope() {
  if (txDepth > 0 && --txDepth == 0) {
    aborted_.reset();
    rowsWrittenInTransaction_ = false;
  }
}

}  // namespace dao::internal
