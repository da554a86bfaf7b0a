#include "dao/internal/spill_store.h"

#include <sqlite3.h>

#include <QUrl>

#include "dao/internal/sql_functions.h"

namespace dao::internal {

namespace {

constexpr int kCopyBusyTimeoutMs = 1000;

std::string placeholders(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

std::string columnList(std::size_t n) {
  std::string out = "rid";
  for (std::size_t i = 0; i < n; ++i) out += ", c" + std::to_string(i);
  return out;
}

// Runs `sql` on the spill file, binding its parameters by `bind`.
Status runOn(sqlite3* db, const std::string& sql, const std::function<void(Statement&)>& bind,
             const QString& item) {
  sqlite3_stmt* raw = nullptr;
  if (const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr); rc != SQLITE_OK)
    return sqliteError(db, rc, Activity::Read, item);
  Statement stmt(db, raw);
  if (bind) bind(stmt);
  return stmt.run(Activity::Read, item);
}

}  // namespace

Status SpillStore::open() {
  // An empty file name gives a private temporary file that SQLite deletes on close.
  if (sqlite3_open_v2("", &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                      nullptr) != SQLITE_OK)
    return makeError(ErrorCode::IoError);
  // Large pages: the file is written once from end to end and read in order, and fewer, larger pages
  // cut the time of a copy of many wide rows by about a third.
  if (sqlite3_exec(db_, "PRAGMA page_size=65536; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr,
                   nullptr, nullptr) != SQLITE_OK)
    return sqliteError(db_, sqlite3_extended_errcode(db_), Activity::Read);
  return {};
}

Result<std::unique_ptr<SpillStore>> SpillStore::create(const std::vector<Field>& fields) {
  std::unique_ptr<SpillStore> store(new SpillStore(fields));
  if (Status s = store->open(); !s) return s.error();
  const std::string sql = "CREATE TABLE rows(" + columnList(fields.size()) + "); BEGIN";
  if (sqlite3_exec(store->db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return sqliteError(store->db_, sqlite3_extended_errcode(store->db_), Activity::Read);
  return store;
}

Result<std::unique_ptr<SpillStore>> SpillStore::copy(const std::vector<Field>& fields, const QString& path,
                                                     std::string_view select,
                                                     const std::function<void(Statement&)>& bind,
                                                     const QString& item) {
  std::unique_ptr<SpillStore> store(new SpillStore(fields));
  if (Status s = store->open(); !s) return s.error();
  sqlite3* db = store->db_;
  if (!registerSqlFunctions(db)) return makeError(ErrorCode::IoError);
  // The snapshot's own select holds the file's shared lock meanwhile; a writer waiting to commit keeps
  // new readers out only until its own wait (shorter than this one) runs out.
  sqlite3_busy_timeout(db, kCopyBusyTimeoutMs);
  // Read-only, so a file that has gone is not made again here.
  const QString uri = "file:" + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) + "?mode=ro";
  if (Status s = runOn(
          db, "ATTACH ? AS src", [&](Statement& st) { st.bindText(0, uri); }, item);
      !s)
    return s.error();
  // A fresh table numbers its rows from 1 in the order the select gives them.
  if (Status s = runOn(db, "CREATE TABLE rows AS " + std::string(select), bind, item); !s) return s.error();
  if (Status s = runOn(db, "DETACH src", nullptr, item); !s) return s.error();
  sqlite3_stmt* raw = nullptr;
  if (const int rc = sqlite3_prepare_v2(db, "SELECT coalesce(max(rowid), 0) FROM rows", -1, &raw, nullptr);
      rc != SQLITE_OK)
    return sqliteError(db, rc, Activity::Read, item);
  Statement count(db, raw);
  Result<bool> counted = count.step(Activity::Read, item);
  if (!counted) return counted.error();
  store->size_ = count.int64(0);
  store->appending_ = false;
  return store;
}

SpillStore::~SpillStore() {
  cursor_.reset();
  sqlite3_finalize(insert_.stmt);
  sqlite3_finalize(select_.stmt);
  sqlite3_close_v2(db_);
}

Status SpillStore::append(const Row& row) {
  if (!insert_.stmt) {
    const std::string sql = "INSERT INTO rows VALUES (" + placeholders(fields_.size() + 1) + ")";
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &insert_.stmt, nullptr) !=
        SQLITE_OK)
      return sqliteError(db_, sqlite3_extended_errcode(db_), Activity::Read);
  }
  Statement stmt(db_, insert_);
  stmt.bindInt64(0, row.rid);
  for (std::size_t i = 0; i < row.values.size(); ++i) stmt.bind(static_cast<int>(i) + 1, row.values[i]);
  if (Status s = stmt.run(Activity::Read); !s) return s;
  ++size_;
  return {};
}

Status SpillStore::finish() {
  if (!appending_) return {};
  appending_ = false;
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    return sqliteError(db_, sqlite3_extended_errcode(db_), Activity::Read);
  return {};
}

Status SpillStore::read(qint64 index, qint64& rid, RowBlock& into) {
  if (!select_.stmt) {
    // By position: the columns of a copied table are named as its select named them.
    const char* sql = "SELECT * FROM rows WHERE rowid >= ? ORDER BY rowid";
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &select_.stmt, nullptr) != SQLITE_OK)
      return sqliteError(db_, sqlite3_extended_errcode(db_), Activity::Read);
  }
  if (!cursor_ || index != next_) {
    cursor_.reset();
    cursor_.emplace(db_, select_);
    cursor_->bindInt64(0, index + 1);
  }
  Result<bool> found = cursor_->step(Activity::Read);
  if (!found || !*found) {
    cursor_.reset();
    if (!found) return found.error();
    return makeError(ErrorCode::NoCurrentRecord);
  }
  next_ = index + 1;
  rid = cursor_->int64(0);
  const int width = static_cast<int>(fields_.size());
  if (into.width() == width)
    into.clear();
  else
    into = RowBlock(width);
  cursor_->appendValues(1, fields_, into);
  return {};
}

}  // namespace dao::internal
