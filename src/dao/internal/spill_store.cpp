#include "dao/internal/spill_store.h"

#include <sqlite3.h>

namespace dao::internal {

namespace {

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

}  // namespace

Result<std::unique_ptr<SpillStore>> SpillStore::create(const std::vector<Field>& fields) {
  std::unique_ptr<SpillStore> store(new SpillStore(fields));
  // An empty file name gives a private temporary file that SQLite deletes on close.
  if (sqlite3_open_v2("", &store->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    return makeError(ErrorCode::IoError);
  const std::string sql = "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE rows(" +
                          columnList(fields.size()) + "); BEGIN";
  if (sqlite3_exec(store->db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return sqliteError(store->db_, sqlite3_extended_errcode(store->db_), Activity::Read);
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

Result<Row> SpillStore::read(qint64 index) {
  if (!select_.stmt) {
    const std::string sql =
        "SELECT " + columnList(fields_.size()) + " FROM rows WHERE rowid >= ? ORDER BY rowid";
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &select_.stmt, nullptr) !=
        SQLITE_OK)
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
  Row row;
  row.rid = cursor_->int64(0);
  row.values.resize(fields_.size());
  for (std::size_t i = 0; i < fields_.size(); ++i)
    row.values[i] = cursor_->value(static_cast<int>(i) + 1, fields_[i].type);
  return row;
}

}  // namespace dao::internal
