#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dao/internal/sqlite_error.h"
#include "dao/result.h"
#include "dao/row_block.h"
#include "dao/schema.h"
#include "dao/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace dao::internal {

class Connection;

// A statement kept by a connection's cache. It is lent to one Statement at a time: while borrowed it is
// neither lent again nor finalized by the cache.
struct CachedStatement {
  sqlite3_stmt* stmt = nullptr;
  bool borrowed = false;
  // The cache let go of it while it was borrowed (its connection closed): the borrower finalizes it.
  bool released = false;
};

// A prepared statement in use. It is reset and its bindings cleared when the object goes, so no
// statement stays active beyond the layer call that used it. Parameters and columns count from 0.
// Bound texts are kept by the object until then.
// A statement of a connection (`conn`; null for a spill file or a file being made) tells it each step
// that may write and each failure (see Connection::noteWrite and noteFailure).
class Statement {
 public:
  // A statement of its own, finalized when the object goes.
  Statement(sqlite3* db, sqlite3_stmt* stmt, Connection* conn = nullptr)
      : db_(db), stmt_(stmt), conn_(conn) {}
  // A cached statement, borrowed until the object goes.
  Statement(sqlite3* db, CachedStatement& cached, Connection* conn = nullptr)
      : db_(db), stmt_(cached.stmt), cached_(&cached), conn_(conn) {
    cached.borrowed = true;
  }
  Statement(Statement&& other) noexcept
      : db_(other.db_),
        stmt_(std::exchange(other.stmt_, nullptr)),
        cached_(std::exchange(other.cached_, nullptr)),
        conn_(other.conn_),
        texts_(std::move(other.texts_)),
        shortTexts_(std::move(other.shortTexts_)) {}
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  void bind(int index, const Value& value);
  void bindText(int index, const QString& text);
  void bindUtf8(int index, const QByteArray& text);
  void bindInt64(int index, qint64 value);
  void bindDouble(int index, double value);
  void bindNull(int index);
  void bindBlob(int index, const QByteArray& data);

  // true: a row is ready; false: done. Errors are mapped for `activity`.
  Result<bool> step(Activity activity, const QString& item = {});
  // Steps to the end, for statements without rows.
  Status run(Activity activity, const QString& item = {});

  bool isNull(int column) const;
  qint64 int64(int column) const;
  double real(int column) const;
  QString text(int column) const;
  // The column's text as stored (UTF-8), valid until the next step or reset.
  std::string_view utf8(int column) const;
  QByteArray blob(int column) const;
  // The column as a value of a field of `type`; SQL NULL gives Null.
  Value value(int column, FieldType type) const;
  // value() of the columns from `first` on, one for each of `fields`, appended to `values`.
  void appendValues(int first, const std::vector<Field>& fields, std::vector<Value>& values) const;
  // The same values appended to `block` as one row.
  void appendValues(int first, const std::vector<Field>& fields, RowBlock& block) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  CachedStatement* cached_ = nullptr;  // null for a statement of its own
  Connection* conn_;
  std::vector<QByteArray> texts_;  // UTF-8 of the bound texts, bound without a copy
  // Short ASCII texts side by side in one buffer, which never grows once made (so what is bound stays
  // where it is, also when the object moves): keys are bound at every lookup.
  std::string shortTexts_;
};

}  // namespace dao::internal
