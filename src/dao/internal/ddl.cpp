/*
 * Makes and changes the layer's tables and indexes: creating, dropping, renaming and copying
 * tables, adding columns, and creating or deleting indexes. Each public change checks its input
 * against the catalog first, then opens a WriteScope and a SchemaChange, runs the DDL through
 * target.exec, and mirrors it in the catalog tables _dao_tables, _dao_fields, _dao_indexes and
 * _dao_index_fields. It then hands the new TableInfo (or null for a drop) to change->end and
 * commits the scope last. Any failure returns early, before the commit.
 */
#include "dao/internal/ddl.h"

#include "dao/internal/names.h"
#include "dao/internal/write_scope.h"

namespace dao::internal {

namespace {

// Text columns compare case-insensitively; Integer and Long share INTEGER, and every other field
// type is stored as REAL.
const char* sqlType(FieldType type) {
  switch (type) {
    case FieldType::Text:
      return "TEXT COLLATE NOCASE";
    case FieldType::Integer:
    case FieldType::Long:
      return "INTEGER";
    default:
      return "REAL";
  }
}

bool usableName(const QString& name) {
  return isValidName(name) && !isReservedName(name);
}

// Validates and normalises `fields` in place, which is why callers pass a copy. A Text size of 0
// becomes the default size; any other type always gets its type's default size and loses
// allowZeroLength. Errors come for an empty list, a bad or reserved name, a repeated name, a Text
// size outside 1..255, or autoIncrement on a type other than Long.
Status checkFields(std::vector<Field>& fields) {
  if (fields.empty())
    return makeError(ErrorCode::SyntaxError, 3286,
                     QStringLiteral("Field definitions must include at least one field."));
  const int count = static_cast<int>(fields.size());
  const auto nameAt = [&fields](int i) { return QStringView(fields[i].name); };
  // Built once over all fields, so find can also see fields that come after i. For names {"Id",
  // "Id"}, find returns 0 at i = 1, which gives FieldExists.
  NameIndex names;
  names.build(count, nameAt);
  for (int i = 0; i < count; ++i) {
    Field& f = fields[i];
    if (!usableName(f.name)) return invalidNameError(f.name);
    // The first field of the name is found: a later one repeats it.
    if (names.find(f.name, count, nameAt) != i) return makeError(ErrorCode::FieldExists);
    if (f.type == FieldType::Text) {
      if (f.size == 0) f.size = defaultFieldSize(FieldType::Text);
      // For example, a Text size of 300 fails here with 3259, while a size of 0 has already become
      // the default.
      if (f.size < 1 || f.size > 255)
        return makeError(ErrorCode::SyntaxError, 3259, QStringLiteral("Invalid field data type."));
    } else {
      f.size = defaultFieldSize(f.type);
      f.allowZeroLength = false;
    }
    if (f.autoIncrement && f.type != FieldType::Long)
      return makeError(ErrorCode::SyntaxError, 3259, QStringLiteral("Invalid field data type."));
  }
  return {};
}

// Whether SQLite already has a table or index of that name (also one the catalog does not list).
Result<bool> physicalExists(const Target& target, const QString& name) {
  // Looks in the target schema's sqlite_master, so indexes and tables missing from the catalog
  // count too, and a name differing only in case matches. step gives true when a row is found.
  Result<Statement> stmt = target.exec->prepare(
      "SELECT 1 FROM " + target.object("sqlite_master") + " WHERE name = ? COLLATE NOCASE", Activity::Ddl);
  if (!stmt) return stmt.error();
  stmt->bindText(0, name);
  return stmt->step(Activity::Ddl);
}

// Runs a cached prepared statement to its end, unlike changeSchema, which goes through the
// uncached exec.
Status run(const Target& target, const std::string& sql, const QString& item) {
  Result<Statement> stmt = target.exec->prepare(sql, Activity::Ddl, item);
  if (!stmt) return stmt.error();
  return stmt->run(Activity::Ddl, item);
}

// A statement that changes the schema, run once: its text names one table or index and is not kept.
Status changeSchema(const Target& target, const std::string& sql, const QString& item) {
  return target.exec->exec(sql, Activity::Ddl, item);
}

// The catalog rows of `fields`, numbered from `ordinal` on.
Status insertFields(const Target& target, const QString& table, int ordinal,
                    const std::vector<Field>& fields) {
  // Made once, outside the loop, so each field's prepare finds the same cached statement by its
  // text.
  const SqlText sql("INSERT INTO " + target.object("_dao_fields") +
                    " (table_name, ordinal, name, type, size, allow_zero_length, auto_increment) "
                    "VALUES (?,?,?,?,?,?,?)");
  for (const Field& f : fields) {
    Result<Statement> stmt = target.exec->prepare(sql, Activity::Ddl);
    if (!stmt) return stmt.error();
    stmt->bindText(0, table);
    // Ordinals continue from `ordinal`: addColumn passes the current field count, so the new field
    // follows the existing ones.
    stmt->bindInt64(1, ordinal++);
    stmt->bindText(2, f.name);
    stmt->bindText(3, fieldTypeName(f.type));
    stmt->bindInt64(4, f.size);
    stmt->bindInt64(5, f.allowZeroLength ? 1 : 0);
    stmt->bindInt64(6, f.autoIncrement ? 1 : 0);
    if (Status s = stmt->run(Activity::Ddl, table); !s) return s;
  }
  return {};
}

std::string columnDefinition(const Field& f) {
  return quoted(f.name) + ' ' + sqlType(f.type);
}

// Has no write scope of its own, so the caller must hold one (createTable, copyTableRows). The
// order is: checks, SchemaChange, CREATE TABLE, the _dao_tables row, the _dao_fields rows, and
// finally the new TableInfo handed to change->end.
Status createTableUnscoped(const Target& target, const QString& name, std::vector<Field> fields,
                           bool sqlOrigin) {
  if (!usableName(name)) return invalidNameError(name);
  if (Status s = checkFields(fields); !s) return s;
  Result<SchemaChange> change = SchemaChange::begin(target);
  if (!change) return change.error();
  // A table SQLite has that the catalog does not list makes CREATE TABLE fail with TableExists.
  if (change->catalog().find(name)) return makeError(ErrorCode::TableExists, name);

  // The hidden "_rid" column always comes first and the fields follow in order; hasColumnsInOrder
  // depends on this layout. STRICT makes SQLite enforce the declared column types.
  std::string sql = "CREATE TABLE " + target.table(name) + " (\"_rid\" INTEGER PRIMARY KEY AUTOINCREMENT";
  for (const Field& f : fields) sql += ", " + columnDefinition(f);
  sql += ") STRICT";
  if (Status s = changeSchema(target, sql, name); !s) return s;

  Result<Statement> stmt = target.exec->prepare(
      "INSERT INTO " + target.object("_dao_tables") + " (name, origin) VALUES (?, ?)", Activity::Ddl);
  if (!stmt) return stmt.error();
  stmt->bindText(0, name);
  stmt->bindUtf8(1, sqlOrigin ? "sql" : "object");
  if (Status s = stmt->run(Activity::Ddl, name); !s) return s;
  if (Status s = insertFields(target, name, 0, fields); !s) return s;
  auto made = std::make_shared<TableInfo>();
  made->name = name;
  made->sqlOrigin = sqlOrigin;
  // When more than one field is marked, the last one wins; checkFields only checks that each is a
  // Long.
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].autoIncrement) made->autoIncrementField = static_cast<int>(i);
  // Moved only after the loop above has read the autoIncrement flags.
  made->fields = std::move(fields);
  return change->end(std::move(made));
}

// Takes the next index number from the single row (id 1) of _dao_meta in one statement. For
// example, next_index 7 returns 7 and leaves 8 stored. A missing row means the file lacks the
// layer's metadata, so the call fails with NotADatabase.
Result<qint64> takeIndexNumber(const Target& target) {
  Result<Statement> stmt =
      target.exec->prepare("UPDATE " + target.object("_dao_meta") +
                               " SET next_index = next_index + 1 WHERE id = 1 RETURNING next_index - 1",
                           Activity::Ddl);
  if (!stmt) return stmt.error();
  Result<bool> row = stmt->step(Activity::Ddl);
  if (!row) return row.error();
  if (!*row) return makeError(ErrorCode::NotADatabase, target.file ? target.file->path() : QString());
  const qint64 n = stmt->int64(0);
  // The RETURNING row has already been read; run then finishes the UPDATE.
  if (Status s = stmt->run(Activity::Ddl); !s) return s.error();
  return n;
}

// A null `index` deletes every row of the table; any other value, even an empty one, also matches
// the index, whose column is "name" in _dao_indexes and "index_name" in the other catalog tables.
Status deleteCatalogRows(const Target& target, const char* catalogTable, const QString& table,
                         const QString& index = {}) {
  std::string sql = "DELETE FROM " + target.object(catalogTable) + " WHERE table_name = ?";
  if (!index.isNull())
    sql +=
        std::string(" AND ") + (std::string(catalogTable) == "_dao_indexes" ? "name" : "index_name") + " = ?";
  Result<Statement> stmt = target.exec->prepare(sql, Activity::Ddl);
  if (!stmt) return stmt.error();
  stmt->bindText(0, table);
  if (!index.isNull()) stmt->bindText(1, index);
  return stmt->run(Activity::Ddl, table);
}

}  // namespace

Error invalidNameError(const QString& name) {
  return makeError(
      ErrorCode::SyntaxError, 3125,
      QStringLiteral("'%1' is not a valid name. Make sure that it does not include invalid characters or "
                     "punctuation and that it is not too long.")
          .arg(name));
}

// The scope makes CREATE TABLE and its catalog rows commit together.
Status createTable(const Target& target, const QString& name, std::vector<Field> fields, bool sqlOrigin) {
  Result<WriteScope> scope = WriteScope::begin(target, Activity::Ddl, name);
  if (!scope) return scope.error();
  if (Status s = createTableUnscoped(target, name, std::move(fields), sqlOrigin); !s) return s;
  return scope->commit();
}

// Every check runs before the write scope opens: the name, the table, a duplicate index name, a
// second primary key, an empty field list and unknown fields. Column names take the catalog's
// spelling of each field.
Status createIndex(const Target& target, const QString& table, const Index& index) {
  if (!usableName(index.name)) return invalidNameError(index.name);
  Result<std::shared_ptr<const TableInfo>> info = findTable(target, table);
  if (!info) return info.error();
  const TableInfo& t = **info;
  if (t.findIndex(index.name)) return makeError(ErrorCode::IndexExists, index.name);
  if (index.primary)
    for (const IndexInfo& existing : t.indexes)
      if (existing.def.primary)
        return makeError(ErrorCode::IndexExists, 3283, QStringLiteral("Primary key already exists."));
  if (index.fields.empty())
    return makeError(ErrorCode::SyntaxError, 3409,
                     QStringLiteral("Invalid field definition in definition of index."));
  std::string columns;
  for (const IndexField& f : index.fields) {
    const int pos = t.fieldIndex(f.name);
    if (pos < 0) return makeError(ErrorCode::NoSuchField);
    if (!columns.empty()) columns += ", ";
    columns += quoted(t.fields[pos].name) + (f.descending ? " DESC" : "");
  }

  Result<WriteScope> scope = WriteScope::begin(target, Activity::Ddl, t.name);
  if (!scope) return scope.error();
  Result<SchemaChange> change = SchemaChange::begin(target, t.name);
  if (!change) return change.error();
  std::shared_ptr<TableInfo> entry = change->entry();
  Result<qint64> number = takeIndexNumber(target);
  if (!number) return number.error();
  // The stored index name comes from the counter, not from the given name. For example, number 7
  // gives "_ix7".
  const QString physical = QStringLiteral("_ix%1").arg(*number);
  // A primary index is always created UNIQUE and recorded as unique.
  const bool unique = index.unique || index.primary;
  if (Status s = changeSchema(target,
                              std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                                  target.table(physical) + " ON " + quoted(t.name) + " (" + columns + ")",
                              t.name);
      !s)
    return s;
  {
    Result<Statement> stmt = target.exec->prepare(
        "INSERT INTO " + target.object("_dao_indexes") +
            " (table_name, name, physical_name, is_primary, is_unique) VALUES (?,?,?,?,?)",
        Activity::Ddl);
    if (!stmt) return stmt.error();
    stmt->bindText(0, t.name);
    stmt->bindText(1, index.name);
    stmt->bindText(2, physical);
    stmt->bindInt64(3, index.primary ? 1 : 0);
    stmt->bindInt64(4, unique ? 1 : 0);
    if (Status s = stmt->run(Activity::Ddl, t.name); !s) return s;
  }
  IndexInfo made;
  made.def.name = index.name;
  made.def.primary = index.primary;
  made.def.unique = unique;
  made.physicalName = physical;
  for (std::size_t i = 0; i < index.fields.size(); ++i) {
    // fieldIndex cannot be negative here: the loop building `columns` already rejected unknown
    // fields.
    const QString& field = t.fields[t.fieldIndex(index.fields[i].name)].name;
    made.def.addField(field, index.fields[i].descending);
    Result<Statement> stmt = target.exec->prepare(
        "INSERT INTO " + target.object("_dao_index_fields") +
            " (table_name, index_name, ordinal, field_name, descending) VALUES (?,?,?,?,?)",
        Activity::Ddl);
    if (!stmt) return stmt.error();
    stmt->bindText(0, t.name);
    stmt->bindText(1, index.name);
    // Ordinals 0, 1, 2 keep the index's field order in _dao_index_fields.
    stmt->bindInt64(2, static_cast<qint64>(i));
    stmt->bindText(3, field);
    stmt->bindInt64(4, index.fields[i].descending ? 1 : 0);
    if (Status s = stmt->run(Activity::Ddl, t.name); !s) return s;
  }
  entry->indexes.push_back(std::move(made));
  if (Status s = change->end(std::move(entry)); !s) return s;
  return scope->commit();
}

// Drops the stored index and its rows in both index catalog tables. It then removes the entry from
// a copy of the table's entry and hands that copy to change->end.
Status deleteIndex(const Target& target, const QString& table, const QString& index) {
  Result<std::shared_ptr<const TableInfo>> info = findTable(target, table);
  if (!info) return info.error();
  const IndexInfo* found = (*info)->findIndex(index);
  if (!found) return makeError(ErrorCode::NoSuchIndex);
  Result<WriteScope> scope = WriteScope::begin(target, Activity::Ddl, (*info)->name);
  if (!scope) return scope.error();
  Result<SchemaChange> change = SchemaChange::begin(target, (*info)->name);
  if (!change) return change.error();
  std::shared_ptr<TableInfo> entry = change->entry();
  if (Status s = changeSchema(target, "DROP INDEX " + target.table(found->physicalName), (*info)->name); !s)
    return s;
  if (Status s = deleteCatalogRows(target, "_dao_indexes", (*info)->name, found->def.name); !s) return s;
  if (Status s = deleteCatalogRows(target, "_dao_index_fields", (*info)->name, found->def.name); !s) return s;
  // `found` points into *info, which stays alive throughout, and names are compared
  // case-insensitively, as findIndex matched them.
  std::erase_if(entry->indexes, [found](const IndexInfo& index) {
    return index.def.name.compare(found->def.name, Qt::CaseInsensitive) == 0;
  });
  if (Status s = change->end(std::move(entry)); !s) return s;
  return scope->commit();
}

// Removes the table, then its field and index rows, then its _dao_tables row. change->end(nullptr)
// marks the table as gone from the catalog.
Status dropTable(const Target& target, const QString& table) {
  Result<std::shared_ptr<const TableInfo>> info = findTable(target, table);
  if (!info) return info.error();
  const QString name = (*info)->name;
  Result<WriteScope> scope = WriteScope::begin(target, Activity::Ddl, name);
  if (!scope) return scope.error();
  Result<SchemaChange> change = SchemaChange::begin(target, name);
  if (!change) return change.error();
  if (Status s = changeSchema(target, "DROP TABLE " + target.table(name), name); !s) return s;
  for (const char* catalogTable : {"_dao_fields", "_dao_indexes", "_dao_index_fields"})
    if (Status s = deleteCatalogRows(target, catalogTable, name); !s) return s;
  {
    Result<Statement> stmt = target.exec->prepare(
        "DELETE FROM " + target.object("_dao_tables") + " WHERE name = ?", Activity::Ddl);
    if (!stmt) return stmt.error();
    stmt->bindText(0, name);
    if (Status s = stmt->run(Activity::Ddl, name); !s) return s;
  }
  if (Status s = change->end(nullptr); !s) return s;
  return scope->commit();
}

// Not a schema change: one DELETE under Activity::Write, with no scope or catalog update.
Status deleteAllRows(const Target& target, const QString& table) {
  Result<std::shared_ptr<const TableInfo>> info = findTable(target, table);
  if (!info) return info.error();
  const QString name = (*info)->name;
  Result<Statement> stmt = target.exec->prepare("DELETE FROM " + target.table(name), Activity::Write, name);
  if (!stmt) return stmt.error();
  return stmt->run(Activity::Write, name);
}

Status addColumn(const Target& target, const QString& table, Field field) {
  Result<std::shared_ptr<const TableInfo>> info = findTable(target, table);
  if (!info) return info.error();
  const TableInfo& t = **info;
  // Cleared before checkFields so the autoIncrement check cannot fail. allowZeroLength is then set
  // again from the checked type.
  field.allowZeroLength = true;
  field.autoIncrement = false;
  std::vector<Field> one{field};
  if (Status s = checkFields(one); !s) return s;
  field = one.front();
  field.allowZeroLength = field.type == FieldType::Text;
  // Checked against the catalog's fields; the 3380 error names the table by its catalog spelling.
  if (t.fieldIndex(field.name) >= 0)
    return makeError(ErrorCode::FieldExists, 3380,
                     QStringLiteral("Field '%1' already exists in table '%2'.").arg(field.name, t.name));
  Result<WriteScope> scope = WriteScope::begin(target, Activity::Ddl, t.name);
  if (!scope) return scope.error();
  Result<SchemaChange> change = SchemaChange::begin(target, t.name);
  if (!change) return change.error();
  std::shared_ptr<TableInfo> entry = change->entry();
  // ADD COLUMN appends at the end, so the stored order stays "_rid" then the catalog's fields, and
  // the new field's ordinal is the old field count.
  if (Status s = changeSchema(
          target, "ALTER TABLE " + target.table(t.name) + " ADD COLUMN " + columnDefinition(field), t.name);
      !s)
    return s;
  if (Status s = insertFields(target, t.name, static_cast<int>(t.fields.size()), {field}); !s) return s;
  entry->fields.push_back(field);
  if (Status s = change->end(std::move(entry)); !s) return s;
  return scope->commit();
}

Status renameTable(const Target& target, const QString& from, const QString& to) {
  Result<std::shared_ptr<const TableInfo>> info = findTable(target, from);
  if (!info) return info.error();
  const QString oldName = (*info)->name;
  if (!usableName(to)) return invalidNameError(to);
  // A name differing only in case is the same table to SQLite, so the existence check is skipped
  // for it. A name that is exactly the same changes nothing and returns before any scope opens.
  const bool sameTable = oldName.compare(to, Qt::CaseInsensitive) == 0;
  if (!sameTable) {
    Result<bool> exists = physicalExists(target, to);
    if (!exists) return exists.error();
    if (*exists) return makeError(ErrorCode::TableExists, to);
  }
  if (oldName == to) return {};
  Result<WriteScope> scope = WriteScope::begin(target, Activity::Ddl, oldName);
  if (!scope) return scope.error();
  Result<SchemaChange> change = SchemaChange::begin(target, oldName);
  if (!change) return change.error();
  std::shared_ptr<TableInfo> entry = change->entry();
  // SQLite takes a name differing only in case for one in use: such a rename goes through a name of
  // its own (reserved, so no table has it).
  const QString through = sameTable ? QStringLiteral("_dao_renaming") : oldName;
  // For example, "Orders" to "ORDERS" goes Orders to _dao_renaming, then to ORDERS. Any other
  // rename runs only the second step, from the old name.
  if (sameTable) {
    const std::string sql = "ALTER TABLE " + target.table(oldName) + " RENAME TO " + quoted(through);
    if (Status s = changeSchema(target, sql, oldName); !s) return s;
  }
  if (Status s =
          changeSchema(target, "ALTER TABLE " + target.table(through) + " RENAME TO " + quoted(to), oldName);
      !s)
    return s;
  // The child catalog rows are renamed before the _dao_tables row, all inside the same scope.
  for (const char* catalogTable : {"_dao_fields", "_dao_indexes", "_dao_index_fields"}) {
    Result<Statement> stmt = target.exec->prepare(
        "UPDATE " + target.object(catalogTable) + " SET table_name = ? WHERE table_name = ?", Activity::Ddl);
    if (!stmt) return stmt.error();
    stmt->bindText(0, to);
    stmt->bindText(1, oldName);
    if (Status s = stmt->run(Activity::Ddl, oldName); !s) return s;
  }
  Result<Statement> stmt = target.exec->prepare(
      "UPDATE " + target.object("_dao_tables") + " SET name = ? WHERE name = ?", Activity::Ddl);
  if (!stmt) return stmt.error();
  stmt->bindText(0, to);
  stmt->bindText(1, oldName);
  if (Status s = stmt->run(Activity::Ddl, oldName); !s) return s;
  entry->name = to;
  if (Status s = change->end(std::move(entry)); !s) return s;
  return scope->commit();
}

namespace {

// Whether the stored table has exactly the columns "_rid" and then the catalog's fields, in that order
// (a table changed outside this layer may differ).
Result<bool> hasColumnsInOrder(const Target& target, const std::string& schema, const TableInfo& info) {
  // Reads the columns of `info.name` in `schema` ordered by cid and compares each one
  // case-insensitively with "_rid" and then the fields. For fields A, B: the columns _rid, A, B
  // give column = 3 = 2 + 1, so true; the columns _rid, B, A give false at column 1.
  Result<Statement> stmt =
      target.exec->prepare("SELECT name FROM pragma_table_info(?, ?) ORDER BY cid", Activity::Ddl, info.name);
  if (!stmt) return stmt.error();
  stmt->bindText(0, info.name);
  stmt->bindUtf8(1, QByteArray::fromStdString(schema));
  std::size_t column = 0;
  for (;;) {
    Result<bool> row = stmt->step(Activity::Ddl, info.name);
    if (!row) return row.error();
    if (!*row) break;
    // A column past the last field means the stored table has more columns than the catalog lists.
    if (column > info.fields.size()) return false;
    const QString expected = column == 0 ? QStringLiteral("_rid") : info.fields[column - 1].name;
    if (stmt->text(0).compare(expected, Qt::CaseInsensitive) != 0) return false;
    ++column;
  }
  return column == info.fields.size() + 1;
}

}  // namespace

// Inside one scope, creates `name` with the source's fields and origin, copies every row with its
// "_rid" value, then copies the source's next_autonumber from sourceSchema's _dao_tables. The new
// table always has "_rid" followed by the fields, so only the source's layout needs checking.
Status copyTableRows(const Target& target, const std::string& sourceSchema, const TableInfo& sourceInfo,
                     const QString& name) {
  Result<WriteScope> scope = WriteScope::begin(target, Activity::Ddl, name);
  if (!scope) return scope.error();
  if (Status s = createTableUnscoped(target, name, sourceInfo.fields, sourceInfo.sqlOrigin); !s) return s;
  Result<bool> same = hasColumnsInOrder(target, sourceSchema, sourceInfo);
  if (!same) return same.error();
  std::string copy;
  if (*same) {
    // The new table has the source's columns in the source's order: SQLite then moves the records
    // whole, in row-identity order, without decoding them.
    copy = "INSERT INTO " + target.table(name) + " SELECT * FROM " + qualified(sourceSchema, sourceInfo.name);
  } else {
    // An explicit column list by name, so source columns that are out of order or extra do not
    // matter.
    std::string columns = "\"_rid\"";
    for (const Field& f : sourceInfo.fields) columns += ", " + quoted(f.name);
    copy = "INSERT INTO " + target.table(name) + " (" + columns + ") SELECT " + columns + " FROM " +
           qualified(sourceSchema, sourceInfo.name) + " ORDER BY \"_rid\"";
  }
  if (Status s = run(target, copy, name); !s) return s;
  Result<Statement> stmt = target.exec->prepare(
      "UPDATE " + target.object("_dao_tables") + " SET next_autonumber = (SELECT next_autonumber FROM " +
          quoted(sourceSchema) + "._dao_tables WHERE name = ?) WHERE name = ?",
      Activity::Ddl);
  if (!stmt) return stmt.error();
  stmt->bindText(0, sourceInfo.name);
  stmt->bindText(1, name);
  if (Status s = stmt->run(Activity::Ddl, name); !s) return s;
  return scope->commit();
}

}  // namespace dao::internal
