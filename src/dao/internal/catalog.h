#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "dao/internal/name_index.h"
#include "dao/internal/password_check.h"
#include "dao/internal/target.h"
#include "dao/result.h"
#include "dao/schema.h"

namespace dao::internal {

// What the catalog tables (_dao_*) say about one table. Names are kept in their stored case.
struct IndexInfo {
  Index def;
  QString physicalName;  // the SQLite index, "_ix<n>", unique in the file
};

struct TableInfo {
  QString name;
  bool sqlOrigin = false;
  std::vector<Field> fields;
  std::vector<IndexInfo> indexes;
  int autoIncrementField = -1;
  // Set on a projection (some fields of a table, see projectTable): the whole table, whose names the
  // conditions of queries use and whose planner statistics steer them.
  std::shared_ptr<const TableInfo> base;
  // For a projection: the position of each of its fields in the whole table.
  std::vector<int> wholeFields;

  // The whole table: this one, or the table this projection was made of.
  const TableInfo& whole() const { return base ? *base : *this; }

  // Position of a field, ignoring case; -1 when absent.
  int fieldIndex(QStringView name) const;
  const IndexInfo* findIndex(const QString& name) const;
  // Makes fieldIndex() constant-time; called once the fields are complete.
  void indexFields();

 private:
  NameIndex fieldNames_;
};

struct Catalog {
  std::vector<std::shared_ptr<const TableInfo>> tables;  // by name, ignoring case
  std::shared_ptr<const TableInfo> find(const QString& name) const;
  // Makes find() constant-time; called once the tables are complete.
  void indexTables();

 private:
  NameIndex tableNames_;
};

// The file's catalog, cached on target.file while the schema version stays the same, and kept in step
// with the layer's own schema changes (SchemaChange).
Result<std::shared_ptr<const Catalog>> readCatalog(const Target& target);

// A schema change this layer makes to a table of a file, inside a write scope (write_scope.h): the
// cached catalog of target.file follows it by changing the entries of that table only. begin() makes
// sure the cache is what the file holds; inside the scope no other connection can change the schema
// until the scope ends, and a rollback of the scope forgets the cache (forgetCaches).
class SchemaChange {
 public:
  // Before a change of `table` (NoSuchTable when there is none), or, without a name, before a table
  // is made.
  static Result<SchemaChange> begin(const Target& target, const QString& table = {});
  // The catalog as it was before the change.
  const Catalog& catalog() const { return *before_; }
  // A copy of the table's entry before the change, to become its entry after it.
  std::shared_ptr<TableInfo> entry() const { return std::make_shared<TableInfo>(*table_); }
  // After the change: the entry of the table as the catalog rows now describe it (null: dropped).
  Status end(std::shared_ptr<TableInfo> made) const;

 private:
  SchemaChange(const Target& target, std::shared_ptr<const Catalog> before,
               std::shared_ptr<const TableInfo> table)
      : target_(target), before_(std::move(before)), table_(std::move(table)) {}
  Target target_;
  std::shared_ptr<const Catalog> before_;
  std::shared_ptr<const TableInfo> table_;
};

// One table of it; NoSuchTable when there is none.
Result<std::shared_ptr<const TableInfo>> findTable(const Target& target, const QString& name);

// The table seen through `fields` only (Query::select): those fields in that order, then the table's
// AutoNumber field when it is not among them; names matched ignoring case, a repeated one taken once.
// NoSuchField for a name the table lacks.
Result<std::shared_ptr<const TableInfo>> projectTable(const std::shared_ptr<const TableInfo>& table,
                                                      const std::vector<QString>& fields);

// The single row of _dao_meta.
struct Meta {
  QString format;
  QString locale;
  KeyCheck key;
};
// NotADatabase when the file has no _dao_meta.
Result<Meta> readMeta(const Target& target);

// Statements that make the catalog tables of a new file.
const char* catalogSchemaSql();

// The format code stamped into files this layer creates.
inline constexpr const char* kFormatCode = "SI-DAO-1";

}  // namespace dao::internal
