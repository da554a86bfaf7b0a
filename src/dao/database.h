#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <span>
#include <vector>

#include "dao/recordset.h"
#include "dao/result.h"

namespace dao {

class Query;
class Recordset;
class RowBlock;
class TableDef;
class Transaction;
enum class RecordsetType;

namespace internal {
struct DatabaseState;
struct Access;
}  // namespace internal

// How a table's definition stands in the layer's catalog at one moment. Two stamps of a table are
// equal only while its definition stayed as it was: a change of the table, a rolled-back change,
// another connection's change of the file or a reopened file give a new one. A missing table's stamp
// is equal to none.
class TableStamp {
 public:
  TableStamp() = default;
  // Whether the table existed when the stamp was taken (and its definition is still the layer's).
  bool exists() const { return !entry_.expired(); }
  friend bool operator==(const TableStamp& a, const TableStamp& b) {
    return !a.entry_.expired() && !a.entry_.owner_before(b.entry_) && !b.entry_.owner_before(a.entry_);
  }

 private:
  friend class Database;
  explicit TableStamp(std::weak_ptr<const void> entry) : entry_(std::move(entry)) {}
  std::weak_ptr<const void> entry_;
};

// A handle of an open database file. Copies share one open; every handle of a file in one engine shares
// one connection, so a write shows at once through all of them. A default-constructed handle is closed.
class Database {
 public:
  Database() = default;

  bool isOpen() const;
  QString path() const;
  bool isReadOnly() const;
  bool isExclusive() const;
  // Closes this open (for every copy of the handle); recordsets opened through it close too.
  void close();

  // A table-type recordset: the rows in stored order, the first current.
  Result<Recordset> openRecordset(const QString& table);
  // A dynaset or snapshot of `query`.
  Result<Recordset> openRecordset(const Query& query, RecordsetType type);
  // The rows of `query` as they are now, into `rows` (made anew, its memory kept when it has the
  // width of the fields read), the fields in the query's order: a snapshot without a recordset, whose
  // rows the caller keeps bounded (Query::firstRows, a key) since they never go to a temporary file.
  Status readRows(const Query& query, RowBlock& rows);

  // Adds each amount to its Double field of the first row `query` gives (fields numbered as in a dynaset
  // of the query), as a first-row dynaset of it and Recordset::addToFields on its row would, but in one
  // statement when the layer remembers that row (Query::firstRow), and without reading it: true; false,
  // with nothing written, when no row meets the condition. No amounts: only whether there is a row.
  Result<bool> addToFirstRow(const Query& query, std::span<const FieldAmount> amounts);

  // One statement in the forms the server uses: CREATE TABLE, CREATE INDEX, ALTER TABLE ... ADD
  // COLUMN, DROP TABLE, SELECT * INTO t [IN 'file'] FROM s, and DELETE [*] FROM t (every row, in one
  // statement rather than a row-by-row walk). Anything else is a SyntaxError.
  Status execute(const QString& sql);

  // A new table definition, made real by TableDef::append().
  TableDef createTableDef(const QString& name);
  // The definition of an existing table (NoSuchTable when none).
  Result<TableDef> tableDef(const QString& name);
  // The names of the tables, in their stored case, taken once (a list that stays as it is while the
  // caller drops tables). Internal tables are not listed.
  Result<QStringList> tableNames();
  // Whether a table of that name exists (ignoring case); internal tables are not found.
  Result<bool> tableExists(const QString& name);
  // The table's stamp, read from the cached catalog (no statement while it is current).
  Result<TableStamp> tableStamp(const QString& name);
  Status dropTable(const QString& table);
  Status renameTable(const QString& from, const QString& to);
  // Copies `source` with its rows, field types and sizes, but no indexes, into `destination` (this or
  // another file) as `name`. An existing `name` gives TableExists.
  Status copyTable(const QString& source, Database& destination, const QString& name);
  // Changes the password; needs an exclusive open and the current password.
  Status newPassword(const QString& oldPassword, const QString& newPassword);

  // A transaction on this file, spanning the `attached` files too: one commit for all of them.
  Result<Transaction> beginTransaction(const std::vector<Database>& attached = {});

 private:
  friend struct internal::Access;
  explicit Database(std::shared_ptr<internal::DatabaseState> state) : state_(std::move(state)) {}
  std::shared_ptr<internal::DatabaseState> state_;
};

}  // namespace dao
