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

// The file's catalog, cached on target.file while the schema version stays the same.
Result<std::shared_ptr<const Catalog>> readCatalog(const Target& target);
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
