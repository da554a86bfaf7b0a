/*
 * Reads the layer's catalog tables (_dao_tables, _dao_fields, _dao_indexes, _dao_index_fields)
 * into a shared, read-only Catalog of TableInfo entries, and keeps the copy cached on the file's
 * Connection in step with the file. readCatalog trusts the cache outright while the executing
 * connection is still in the transaction where it last checked and has written nothing since.
 * Otherwise it compares the schema version and reloads only when that differs. SchemaChange holds
 * the catalog and the table's entry from before a change, and end() swaps in the new entry without
 * a reload. projectTable builds a narrowed entry that points back at its whole table through base
 * and wholeFields.
 */
#include "dao/internal/catalog.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

namespace dao::internal {

namespace {

// The match is exact and case-sensitive, and any unknown name falls back to Text, so a stored
// "text" also becomes Text.
FieldType typeFromName(std::string_view name) {
  static constexpr std::pair<std::string_view, FieldType> kTypes[] = {
      {"Text", FieldType::Text},     {"Integer", FieldType::Integer}, {"Long", FieldType::Long},
      {"Single", FieldType::Single}, {"Double", FieldType::Double},   {"Date", FieldType::Date}};
  for (const auto& [text, type] : kTypes)
    if (text == name) return type;
  return FieldType::Text;
}

// The table a catalog row belongs to. The rows come ordered by table name, so a table's rows follow
// one another: the name is compared as stored with the previous row's before it is looked up.
class TableOfRow {
 public:
  explicit TableOfRow(const std::map<QString, std::shared_ptr<TableInfo>>& byKey) : byKey_(byKey) {}
  // Returns null for a name with no _dao_tables row, and callers skip that row. Comparing the raw
  // UTF-8 bytes with the previous row's means a table with ten field rows is converted and looked
  // up once, not ten times.
  TableInfo* find(const Statement& stmt, int column) {
    const std::string_view name = stmt.utf8(column);
    if (known_ && name == lastName_) return last_;
    known_ = true;
    lastName_.assign(name);
    auto it = byKey_.find(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toLower());
    last_ = it == byKey_.end() ? nullptr : it->second.get();
    return last_;
  }

 private:
  // A reference, so a TableOfRow must not outlive the map it was built on.
  const std::map<QString, std::shared_ptr<TableInfo>>& byKey_;
  bool known_ = false;
  std::string lastName_;
  TableInfo* last_ = nullptr;
};

Result<int> schemaVersion(const Target& target) {
  Result<Statement> stmt = target.exec->prepare(target.exec->schemaVersionSql(target.schema), Activity::Read);
  if (!stmt) return stmt.error();
  Result<bool> row = stmt->step(Activity::Read);
  if (!row) return row.error();
  return *row ? static_cast<int>(stmt->int64(0)) : 0;
}

// The one ordering of Catalog::tables: loadCatalog sorts by it, and SchemaChange::end inserts with
// lower_bound by it. Both must use the same comparison, or lookups by position go wrong.
bool byName(const std::shared_ptr<const TableInfo>& a, const std::shared_ptr<const TableInfo>& b) {
  return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
}

// The three reads run in order: tables first, so that the field and index rows have entries to
// attach to.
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
    // Ordering by ordinal makes each field's position in `fields` follow its stored ordinal. That
    // position is what autoIncrementField and a projection's wholeFields hold.
    Result<Statement> stmt =
        target.exec->prepare("SELECT table_name, name, type, size, allow_zero_length, auto_increment FROM " +
                                 target.object("_dao_fields") + " ORDER BY table_name, ordinal",
                             Activity::Read);
    if (!stmt) return stmt.error();
    TableOfRow tables(byKey);
    for (;;) {
      Result<bool> row = stmt->step(Activity::Read);
      if (!row) return row.error();
      if (!*row) break;
      TableInfo* table = tables.find(*stmt, 0);
      if (!table) continue;
      Field field{stmt->text(1), typeFromName(stmt->utf8(2)), static_cast<int>(stmt->int64(3)),
                  stmt->int64(4) != 0, stmt->int64(5) != 0};
      // Records the position the field is about to take. If several rows are marked, the last one
      // wins.
      if (field.autoIncrement) table->autoIncrementField = static_cast<int>(table->fields.size());
      table->fields.push_back(field);
    }
  }
  {
    // The LEFT JOIN keeps an index that has no field rows, with NULL field columns. Ordering by
    // i.rowid keeps a table's indexes in rowid order, with each index's rows together.
    Result<Statement> stmt = target.exec->prepare(
        "SELECT i.table_name, i.name, i.physical_name, i.is_primary, i.is_unique, f.field_name, f.descending "
        "FROM " +
            target.object("_dao_indexes") + " i LEFT JOIN " + target.object("_dao_index_fields") +
            " f ON f.table_name = i.table_name AND f.index_name = i.name "
            "ORDER BY i.table_name, i.rowid, f.ordinal",
        Activity::Read);
    if (!stmt) return stmt.error();
    TableOfRow tables(byKey);
    for (;;) {
      Result<bool> row = stmt->step(Activity::Read);
      if (!row) return row.error();
      if (!*row) break;
      TableInfo* found = tables.find(*stmt, 0);
      if (!found) continue;
      TableInfo& table = *found;
      const QString indexName = stmt->text(1);
      // An index spans consecutive rows, one per field, and a new IndexInfo starts when the name
      // differs from the last one added. For example, rows (T, PK, ID), (T, PK, Name), (T, ByDate,
      // Date) give PK with two fields and ByDate with one.
      if (table.indexes.empty() ||
          table.indexes.back().def.name.compare(indexName, Qt::CaseInsensitive) != 0) {
        IndexInfo info;
        info.def.name = indexName;
        info.physicalName = stmt->text(2);
        info.def.primary = stmt->int64(3) != 0;
        info.def.unique = stmt->int64(4) != 0;
        table.indexes.push_back(info);
      }
      // NULL here only comes from the LEFT JOIN, for an index with no field rows, which is kept
      // with no fields.
      if (!stmt->isNull(5)) table.indexes.back().def.addField(stmt->text(5), stmt->int64(6) != 0);
    }
  }
  // Tables are sorted by name before indexTables, and each name index is built only now that every
  // field row is in.
  auto catalog = std::make_shared<Catalog>();
  std::sort(order.begin(), order.end(), byName);
  for (auto& table : order) {
    table->indexFields();
    catalog->tables.push_back(table);
  }
  catalog->indexTables();
  return std::shared_ptr<const Catalog>(catalog);
}

}  // namespace

// Relies on indexFields() having run since `fields` last changed. An entry copied by
// SchemaChange::entry() keeps its old index, which end() rebuilds when the field count differs.
int TableInfo::fieldIndex(QStringView name) const {
  return fieldNames_.find(name, static_cast<int>(fields.size()),
                          [this](int i) { return QStringView(fields[i].name); });
}

void TableInfo::indexFields() {
  fieldNames_.build(static_cast<int>(fields.size()), [this](int i) { return QStringView(fields[i].name); });
}

// A linear scan that ignores case; null when the table has no such index.
const IndexInfo* TableInfo::findIndex(const QString& name) const {
  for (const IndexInfo& index : indexes)
    if (index.def.name.compare(name, Qt::CaseInsensitive) == 0) return &index;
  return nullptr;
}

// Null when no table has the name.
std::shared_ptr<const TableInfo> Catalog::find(const QString& name) const {
  const int i = tableNames_.find(name, static_cast<int>(tables.size()),
                                 [this](int t) { return QStringView(tables[t]->name); });
  return i < 0 ? nullptr : tables[i];
}

void Catalog::indexTables() {
  tableNames_.build(static_cast<int>(tables.size()), [this](int t) { return QStringView(tables[t]->name); });
}

Result<std::shared_ptr<const Catalog>> readCatalog(const Target& target) {
  Connection* file = target.file;
  if (file && file->catalogStillCurrent(*target.exec)) return file->catalog();
  Result<int> version = schemaVersion(target);
  if (!version) return version.error();
  if (file && file->catalog() && file->catalogVersion() == *version) {
    file->noteCatalogChecked(*target.exec);
    return file->catalog();
  }
  Result<std::shared_ptr<const Catalog>> loaded = loadCatalog(target);
  if (!loaded) return loaded;
  if (file) {
    file->setCatalog(*loaded, *version);
    file->noteCatalogChecked(*target.exec);
  }
  return loaded;
}

Result<SchemaChange> SchemaChange::begin(const Target& target, const QString& table) {
  Result<std::shared_ptr<const Catalog>> catalog = readCatalog(target);
  if (!catalog) return catalog.error();
  // isNull(), not isEmpty(), tells "a table is being made" from a named table, so an empty but
  // non-null name is looked up and gives NoSuchTable.
  std::shared_ptr<const TableInfo> entry = table.isNull() ? nullptr : (*catalog)->find(table);
  if (!table.isNull() && !entry) return makeError(ErrorCode::NoSuchTable, table);
  return SchemaChange(target, *catalog, std::move(entry));
}

Status SchemaChange::end(std::shared_ptr<TableInfo> made) const {
  Connection* file = target_.file;
  if (!file) return {};
  // A cache something else read meanwhile may have been read halfway through this change: the next
  // use reads the catalog again.
  if (file->catalog() != before_) {
    file->forgetCatalog();
    return {};
  }
  // Read after the change, so the cache is stamped with the version that already includes it.
  Result<int> version = schemaVersion(target_);
  if (!version) return version.error();
  // An entry whose fields are the table's before keeps their index.
  if (made && (!table_ || made->fields.size() != table_->fields.size())) made->indexFields();
  // When the name is kept, the copied catalog's name index stays valid, because every position is
  // unchanged and only the pointer at the old entry's slot is replaced.
  std::shared_ptr<Catalog> catalog;
  if (made && table_ && made->name == table_->name) {
    // The table keeps its name, so its place: the other entries and the index of names stay.
    catalog = std::make_shared<Catalog>(*before_);
    *std::find(catalog->tables.begin(), catalog->tables.end(), table_) = std::move(made);
  } else {
    // For a rename, a drop (made is null) or a new table (table_ is null), the list is rebuilt
    // without the old entry and the new one goes in at its sorted place. For example, renaming B
    // to Z in [A, B, C] gives [A, C, Z], and then the name index is rebuilt.
    catalog = std::make_shared<Catalog>();
    catalog->tables.reserve(before_->tables.size() + 1);
    for (const auto& table : before_->tables)
      if (table != table_) catalog->tables.push_back(table);
    if (made) {
      std::shared_ptr<const TableInfo> entry = std::move(made);
      catalog->tables.insert(std::lower_bound(catalog->tables.begin(), catalog->tables.end(), entry, byName),
                             entry);
    }
    catalog->indexTables();
  }
  // The replaced entry, whose cached SQL, projections and row memos the connection then drops. A
  // newly made table has none.
  std::vector<const TableInfo*> gone;
  if (table_) gone.push_back(table_.get());
  file->changeCatalog(std::move(catalog), *version, gone);
  file->noteCatalogChecked(*target_.exec);
  return {};
}

Result<std::shared_ptr<const TableInfo>> findTable(const Target& target, const QString& name) {
  Result<std::shared_ptr<const Catalog>> catalog = readCatalog(target);
  if (!catalog) return catalog.error();
  if (auto table = (*catalog)->find(name)) return table;
  return makeError(ErrorCode::NoSuchTable, name);
}

// Example: a table [ID (AutoNumber), Name, Date] with fields {"date", "NAME", "Date"} gives the
// fields [Date, Name, ID], the wholeFields [2, 1, 0] and autoIncrementField 2. The repeated Date
// is taken once, and ID is appended last. Indexes are copied whole.
Result<std::shared_ptr<const TableInfo>> projectTable(const std::shared_ptr<const TableInfo>& table,
                                                      const std::vector<QString>& fields) {
  auto projection = std::make_shared<TableInfo>();
  projection->name = table->name;
  projection->sqlOrigin = table->sqlOrigin;
  projection->indexes = table->indexes;
  // A projection of a projection still points at the whole table, never at the intermediate one.
  projection->base = table->base ? table->base : table;
  std::vector<char> taken(table->fields.size(), 0);
  const auto take = [&](int index) {
    if (taken[index]) return;
    taken[index] = 1;
    if (index == table->autoIncrementField)
      projection->autoIncrementField = static_cast<int>(projection->fields.size());
    projection->fields.push_back(table->fields[index]);
    // When `table` is itself a projection, `index` is a position in it, so it is mapped through
    // its wholeFields to the whole table.
    projection->wholeFields.push_back(table->base ? table->wholeFields[index] : index);
  };
  for (const QString& name : fields) {
    const int index = table->fieldIndex(name);
    if (index < 0) return makeError(ErrorCode::NoSuchField);
    take(index);
  }
  if (table->autoIncrementField >= 0) take(table->autoIncrementField);
  projection->indexFields();
  return std::shared_ptr<const TableInfo>(projection);
}

// A file without _dao_meta fails to prepare with NoSuchTable or SyntaxError, and a file whose
// _dao_meta has no row with id 1 yields no row. Both become NotADatabase, carrying the file's path
// when there is a file.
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

// In SQL, the NOCASE columns make table, field and index names unique and matched ignoring ASCII
// case. The CHECK on _dao_meta allows at most one row, and physical_name is unique across the
// file.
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
