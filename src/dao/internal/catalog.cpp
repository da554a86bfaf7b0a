#include "dao/internal/catalog.h"

#include <algorithm>
#include <map>

namespace dao::internal {

namespace {

FieldType typeFromName(const QString& name) {
  static const std::map<QString, FieldType> types{
      {QStringLiteral("Text"), FieldType::Text},     {QStringLiteral("Integer"), FieldType::Integer},
      {QStringLiteral("Long"), FieldType::Long},     {QStringLiteral("Single"), FieldType::Single},
      {QStringLiteral("Double"), FieldType::Double}, {QStringLiteral("Date"), FieldType::Date}};
  auto it = types.find(name);
  return it == types.end() ? FieldType::Text : it->second;
}

Result<int> schemaVersion(const Target& target) {
  Result<Statement> stmt =
      target.exec->prepare("PRAGMA " + target.schema + ".schema_version", Activity::Read);
  if (!stmt) return stmt.error();
  Result<bool> row = stmt->step(Activity::Read);
  if (!row) return row.error();
  return *row ? static_cast<int>(stmt->int64(0)) : 0;
}

Result<std::shared_ptr<const Catalog>> loadCatalog(const Target& target) {
  std::map<QString, std::shared_ptr<TableInfo>> byKey;  // lower-case name -> table
  std::vector<std::shared_ptr<TableInfo>> order;
  {
    Result<Statement> stmt =
        target.exec->prepare("SELECT name, origin FROM " + target.object("_dao_tables"), Activity::Read);
    if (!stmt) return stmt.error();
    for (;;) {
      Result<bool> row = stmt->step(Activity::Read);
      if (!row) return row.error();
      if (!*row) break;
      auto table = std::make_shared<TableInfo>();
      table->name = stmt->text(0);
      table->sqlOrigin = stmt->text(1) == QLatin1String("sql");
      byKey[table->name.toLower()] = table;
      order.push_back(table);
    }
  }
  {
    Result<Statement> stmt =
        target.exec->prepare("SELECT table_name, name, type, size, allow_zero_length, auto_increment FROM " +
                                 target.object("_dao_fields") + " ORDER BY table_name, ordinal",
                             Activity::Read);
    if (!stmt) return stmt.error();
    for (;;) {
      Result<bool> row = stmt->step(Activity::Read);
      if (!row) return row.error();
      if (!*row) break;
      auto it = byKey.find(stmt->text(0).toLower());
      if (it == byKey.end()) continue;
      Field field{stmt->text(1), typeFromName(stmt->text(2)), static_cast<int>(stmt->int64(3)),
                  stmt->int64(4) != 0, stmt->int64(5) != 0};
      if (field.autoIncrement) it->second->autoIncrementField = static_cast<int>(it->second->fields.size());
      it->second->fields.push_back(field);
    }
  }
  {
    Result<Statement> stmt = target.exec->prepare(
        "SELECT i.table_name, i.name, i.physical_name, i.is_primary, i.is_unique, f.field_name, f.descending "
        "FROM " +
            target.object("_dao_indexes") + " i LEFT JOIN " + target.object("_dao_index_fields") +
            " f ON f.table_name = i.table_name AND f.index_name = i.name "
            "ORDER BY i.table_name, i.rowid, f.ordinal",
        Activity::Read);
    if (!stmt) return stmt.error();
    for (;;) {
      Result<bool> row = stmt->step(Activity::Read);
      if (!row) return row.error();
      if (!*row) break;
      auto it = byKey.find(stmt->text(0).toLower());
      if (it == byKey.end()) continue;
      TableInfo& table = *it->second;
      const QString indexName = stmt->text(1);
      if (table.indexes.empty() ||
          table.indexes.back().def.name.compare(indexName, Qt::CaseInsensitive) != 0) {
        IndexInfo info;
        info.def.name = indexName;
        info.physicalName = stmt->text(2);
        info.def.primary = stmt->int64(3) != 0;
        info.def.unique = stmt->int64(4) != 0;
        table.indexes.push_back(info);
      }
      if (!stmt->isNull(5)) table.indexes.back().def.addField(stmt->text(5), stmt->int64(6) != 0);
    }
  }
  auto catalog = std::make_shared<Catalog>();
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a->name.compare(b->name, Qt::CaseInsensitive) < 0; });
  for (auto& table : order) {
    table->indexFields();
    catalog->tables.push_back(table);
  }
  catalog->indexTables();
  return std::shared_ptr<const Catalog>(catalog);
}

}  // namespace

int TableInfo::fieldIndex(QStringView name) const {
  return fieldNames_.find(name, static_cast<int>(fields.size()),
                          [this](int i) { return QStringView(fields[i].name); });
}

void TableInfo::indexFields() {
  fieldNames_.build(static_cast<int>(fields.size()), [this](int i) { return QStringView(fields[i].name); });
}

const IndexInfo* TableInfo::findIndex(const QString& name) const {
  for (const IndexInfo& index : indexes)
    if (index.def.name.compare(name, Qt::CaseInsensitive) == 0) return &index;
  return nullptr;
}

std::shared_ptr<const TableInfo> Catalog::find(const QString& name) const {
  const int i = tableNames_.find(name, static_cast<int>(tables.size()),
                                 [this](int t) { return QStringView(tables[t]->name); });
  return i < 0 ? nullptr : tables[i];
}

void Catalog::indexTables() {
  tableNames_.build(static_cast<int>(tables.size()), [this](int t) { return QStringView(tables[t]->name); });
}

Result<std::shared_ptr<const Catalog>> readCatalog(const Target& target) {
  Result<int> version = schemaVersion(target);
  if (!version) return version.error();
  Connection* file = target.file;
  if (file && file->catalog() && file->catalogVersion() == *version) return file->catalog();
  Result<std::shared_ptr<const Catalog>> loaded = loadCatalog(target);
  if (!loaded) return loaded;
  if (file) file->setCatalog(*loaded, *version);
  return loaded;
}

Result<std::shared_ptr<const TableInfo>> findTable(const Target& target, const QString& name) {
  Result<std::shared_ptr<const Catalog>> catalog = readCatalog(target);
  if (!catalog) return catalog.error();
  if (auto table = (*catalog)->find(name)) return table;
  return makeError(ErrorCode::NoSuchTable, name);
}

Result<Meta> readMeta(const Target& target) {
  Result<Statement> stmt = target.exec->prepare(
      "SELECT format, locale, salt, key_check FROM " + target.object("_dao_meta") + " WHERE id = 1",
      Activity::Open);
  if (!stmt) {
    if (stmt.error().code == ErrorCode::NoSuchTable || stmt.error().code == ErrorCode::SyntaxError)
      return makeError(ErrorCode::NotADatabase, target.file ? target.file->path() : QString());
    return stmt.error();
  }
  Result<bool> row = stmt->step(Activity::Open);
  if (!row) return row.error();
  if (!*row) return makeError(ErrorCode::NotADatabase, target.file ? target.file->path() : QString());
  return Meta{stmt->text(0), stmt->text(1), KeyCheck{stmt->blob(2), stmt->blob(3)}};
}

const char* catalogSchemaSql() {
  return "CREATE TABLE _dao_meta(id INTEGER PRIMARY KEY CHECK (id = 1), format TEXT NOT NULL, locale TEXT,"
         " salt BLOB, key_check BLOB, next_index INTEGER NOT NULL DEFAULT 1);"
         "CREATE TABLE _dao_tables(name TEXT COLLATE NOCASE PRIMARY KEY, origin TEXT NOT NULL,"
         " next_autonumber INTEGER NOT NULL DEFAULT 1);"
         "CREATE TABLE _dao_fields(table_name TEXT COLLATE NOCASE NOT NULL, ordinal INTEGER NOT NULL,"
         " name TEXT COLLATE NOCASE NOT NULL, type TEXT NOT NULL, size INTEGER NOT NULL,"
         " allow_zero_length INTEGER NOT NULL, auto_increment INTEGER NOT NULL, PRIMARY KEY (table_name, "
         "name));"
         "CREATE TABLE _dao_indexes(table_name TEXT COLLATE NOCASE NOT NULL, name TEXT COLLATE NOCASE NOT "
         "NULL,"
         " physical_name TEXT NOT NULL UNIQUE, is_primary INTEGER NOT NULL, is_unique INTEGER NOT NULL,"
         " PRIMARY KEY (table_name, name));"
         "CREATE TABLE _dao_index_fields(table_name TEXT COLLATE NOCASE NOT NULL,"
         " index_name TEXT COLLATE NOCASE NOT NULL, ordinal INTEGER NOT NULL, field_name TEXT NOT NULL,"
         " descending INTEGER NOT NULL, PRIMARY KEY (table_name, index_name, ordinal));";
}

}  // namespace dao::internal
