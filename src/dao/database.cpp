/*
 * Implements dao::Database operations over the shared state_. Each call resolves that state into a
 * Target through internal::targetOf, passing false to read and true to write. Recordsets,
 * first-row additions and block reads all use the table's cached SQL texts: the query's columns
 * are checked against the table's fields, planner statistics are refreshed when the query has a
 * condition, and a statement is prepared, bound and stepped. A per-table RowMemo remembers the row
 * id that a first-row query found, so the next call can try that row first. Catalog queries, DDL
 * text, table copies and password changes resolve their target the same way and return its error
 * as they get it.
 */
#include "dao/database.h"

#include <QFileInfo>

#include "dao/internal/ddl.h"
#include "dao/internal/ddl_parser.h"
#include "dao/internal/names.h"
#include "dao/internal/password_check.h"
#include "dao/internal/planner_stats.h"
#include "dao/internal/recordset_impl.h"
#include "dao/internal/table_copy.h"
#include "dao/internal/write_scope.h"
#include "dao/query.h"
#include "dao/tabledef.h"
#include "dao/transaction.h"
#include "platform/file_names.h"

namespace dao {

using internal::Activity;
using internal::Connection;
using internal::Statement;
using internal::Target;

namespace {

// A table that cannot be read at open because another process holds the file is "locked by another
// user" (3261), which callers tell apart from every other open failure.
Result<Recordset> lockedAtOpen(Result<Recordset> rs, const QString& table) {
  // Only RecordLocked is converted; every other failure, and any success, passes through
  // unchanged.
  if (!rs && rs.error().code == ErrorCode::RecordLocked) return makeError(ErrorCode::TableLocked, table);
  return rs;
}
Error lockedAtOpen(const Error& error, const QString& table) {
  return error.code == ErrorCode::RecordLocked ? makeError(ErrorCode::TableLocked, table) : error;
}

}  // namespace

bool Database::isOpen() const {
  // Also false when the state exists but its target no longer resolves.
  return state_ && internal::targetOf(*this, false).ok();
}
QString Database::path() const {
  return state_ ? state_->path : QString();
}
bool Database::isReadOnly() const {
  return state_ && state_->readOnly;
}
bool Database::isExclusive() const {
  return state_ && state_->exclusive;
}

void Database::close() {
  // Closing a database without state does nothing.
  if (state_) state_->close();
}

namespace {

// The table a recordset of `query` reads and writes: the whole table, or the fields the query selects.
Result<std::shared_ptr<const internal::TableInfo>> recordsetTable(const Target& t, const Query& query) {
  Result<std::shared_ptr<const internal::TableInfo>> info = internal::findTable(t, query.table());
  if (!info || query.selectedFields().empty()) return info;
  if (t.file) return t.file->projection(*info, query.selectedFields());
  return internal::projectTable(*info, query.selectedFields());
}

// A snapshot past its memory budget copies its rows from the file itself, unless a transaction is open
// where it runs: then only that connection sees the rows as they are.
internal::SnapshotOrigin snapshotOrigin(const Target& t, const Query& query) {
  // A target without a file, one that executes on a connection other than the file, or an open
  // transaction gives an empty origin.
  if (!t.file || t.exec != t.file || t.exec->inTransaction()) return {};
  return {t.file->path(), &query};
}

}  // namespace

Result<Recordset> Database::openRecordset(const QString& table) {
  return openRecordset(Query(table), RecordsetType::Table);
}

Result<Recordset> Database::openRecordset(const Query& query, RecordsetType type) {
  // A Table-type recordset reads the whole table, so a condition or an ordering is refused before
  // anything is opened.
  if (type == RecordsetType::Table && (query.whereText() || query.orderByText()))
    return makeError(ErrorCode::SyntaxError, 3219, QStringLiteral("Invalid operation."));
  Result<Target> t = internal::targetOf(*this, false);
  if (!t) return t.error();
  Result<std::shared_ptr<const internal::TableInfo>> info = recordsetTable(*t, query);
  if (!info) return lockedAtOpen(info.error(), query.table());
  if (type == RecordsetType::Table) {
    auto impl = std::make_shared<internal::RecordsetImpl>(state_, *info, RecordsetType::Table);
    // A table source reads the rows itself; no SELECT is prepared here.
    impl->source = internal::makeTableSource(impl->sql);
    return lockedAtOpen(internal::startRecordset(std::move(impl), *t), (*info)->name);
  }
  const internal::TableInfo& table = **info;
  // Every column the query names must be a field of the whole table, even when the recordset reads
  // a projection.
  for (const QString& column : query.columns())
    if (table.whole().fieldIndex(column) < 0) return makeError(ErrorCode::NoSuchField);

  auto impl = std::make_shared<internal::RecordsetImpl>(state_, *info, type);
  internal::TableSql& texts = impl->sql.texts(*t);
  // The SELECT text is chosen for the dynaset form or the read-only form and kept in impl->sql for
  // this target.
  Result<const internal::TableSql::SelectSql*> sql = texts.select(query, type == RecordsetType::Dynaset);
  if (!sql) return sql.error();
  const internal::TableSql::SelectSql& select = **sql;

  // A first-row dynaset asks for the row it found before, if that row still meets its condition.
  internal::RowMemo* memo =
      !select.stillFirst.text.empty() && t->file ? &t->file->rowMemo(table.whole()) : nullptr;
  // The memo is used only when the SELECT has a still-first form and the target has a file.
  if (memo) {
    if (const qint64 rid = memo->find(query)) {
      Result<Statement> stmt = t->exec->prepare(select.stillFirst, Activity::Read, table.name);
      if (!stmt) return lockedAtOpen(stmt.error(), table.name);
      // The remembered row id binds at 0 and the query's own parameters from 1, so the statement
      // checks that the row still meets the condition.
      stmt->bindInt64(0, rid);
      select.bind(*stmt, 1, query.parameters());
      Result<bool> found = stmt->step(Activity::Read, table.name);
      if (!found) return lockedAtOpen(found.error(), table.name);
      if (*found) {
        internal::Row row;
        impl->sql.readRow(*stmt, row);
        impl->source = internal::makeDynasetSource(impl->sql, std::move(row));
        return lockedAtOpen(internal::startRecordset(std::move(impl), *t), table.name);
      }
      // The remembered row no longer qualifies, so it is forgotten and the full SELECT runs.
      memo->forget(query);
    }
  }

  // Statistics are refreshed only for queries that have a condition.
  if (query.whereText()) internal::refreshPlannerStatistics(*t, texts);
  Result<Statement> stmt = t->exec->prepare(select.sql, Activity::Read, table.name);
  if (!stmt) return lockedAtOpen(stmt.error(), table.name);
  select.bind(*stmt, 0, query.parameters());
  // A dynaset reads through the statement with the fields it reads. A snapshot copies its rows
  // within the configured memory budget, using snapshotOrigin once it runs past it.
  Result<std::unique_ptr<internal::RowSource>> source =
      type == RecordsetType::Dynaset
          ? internal::makeDynasetSource(impl->sql, *stmt, select.readsFields)
          : internal::makeSnapshotSource(impl->sql, *stmt, state_->core->options.snapshotMemoryBudget,
                                         snapshotOrigin(*t, query));
  if (!source) return lockedAtOpen(source.error(), table.name);
  impl->source = std::move(*source);
  // opened keeps the impl reachable after it is moved into the recordset, so the first row's id
  // can be remembered below.
  const std::shared_ptr<internal::RecordsetImpl> opened = impl;
  Result<Recordset> rs = lockedAtOpen(internal::startRecordset(std::move(impl), *t), table.name);
  // Only an open that succeeded and landed on a row is remembered, together with its condition
  // fields.
  if (rs && memo && opened->onRow) memo->remember(query, opened->current.rid, select.conditionFields);
  return rs;
}

// Adds amounts to fields of the first row the query finds. Returns false when no row matches, true
// when the amounts were added, or an error. With no amounts it only finds and remembers the row.
Result<bool> Database::addToFirstRow(const Query& query, std::span<const FieldAmount> amounts) {
  Result<Target> t = internal::targetOf(*this, true);
  if (!t) return t.error();
  Result<std::shared_ptr<const internal::TableInfo>> info = recordsetTable(*t, query);
  if (!info) return info.error();
  const internal::TableInfo& table = **info;
  for (const QString& column : query.columns())
    if (table.whole().fieldIndex(column) < 0) return makeError(ErrorCode::NoSuchField);
  internal::TableStatements sql(*info);
  internal::TableSql& texts = sql.texts(*t);
  Result<std::string> fields = texts.additionFields(amounts);
  if (!fields) return fields.error();
  Result<const internal::TableSql::SelectSql*> selected = texts.select(query, true);
  if (!selected) return selected.error();
  const internal::TableSql::SelectSql& select = **selected;

  // With checkCondition, the UPDATE carries the query's condition after the row id, so a
  // remembered row that no longer qualifies changes nothing and gives false.
  const auto add = [&](qint64 rid, bool checkCondition) -> Result<bool> {
    const internal::TableSql::AddSql& addition = texts.addTo(*fields);
    Result<Statement> stmt = t->exec->prepare(
        checkCondition ? texts.addToIfMeets(*fields, select) : addition.sql, Activity::Write, table.name);
    if (!stmt) return stmt.error();
    const int ridAt = internal::TableSql::bindAmounts(*stmt, addition, amounts);
    stmt->bindInt64(ridAt, rid);
    if (checkCondition) select.bind(*stmt, ridAt + 1, query.parameters());
    if (Status s = stmt->run(Activity::Write, table.name); !s) return s.error();
    // Zero changed rows means the row was not updated.
    if (t->exec->changes() == 0) return false;
    // The file is told which fields were written.
    if (t->file) t->file->noteUpdate(table, addition.written);
    return true;
  };

  // The row found before, if it still meets the condition: checked by the UPDATE itself.
  internal::RowMemo* memo =
      !select.stillFirst.text.empty() && t->file ? &t->file->rowMemo(table.whole()) : nullptr;
  if (memo && !amounts.empty()) {
    if (const qint64 rid = memo->find(query)) {
      Result<bool> added = add(rid, true);
      // An error or a successful addition returns here; false falls through to a fresh search.
      if (!added || *added) return added;
      memo->forget(query);
    }
  }

  if (query.whereText()) internal::refreshPlannerStatistics(*t, texts);
  qint64 rid = 0;
  {
    Result<Statement> stmt = t->exec->prepare(select.sql, Activity::Read, table.name);
    if (!stmt) return stmt.error();
    select.bind(*stmt, 0, query.parameters());
    Result<bool> found = stmt->step(Activity::Read, table.name);
    if (!found) return found.error();
    if (!*found) return false;
    // The scope ends the SELECT statement before the UPDATE is prepared.
    rid = stmt->int64(0);
  }
  if (memo) memo->remember(query, rid, select.conditionFields);
  if (amounts.empty()) return true;
  Result<bool> added = add(rid, false);
  // The row found just before was not updated, which is reported as a deleted record.
  if (added && !*added)
    return makeError(ErrorCode::NoCurrentRecord, 3167, QStringLiteral("Record is deleted."));
  return added;
}

// Reads every row of the query into rows in one call.
Status Database::readRows(const Query& query, RowBlock& rows) {
  Result<Target> t = internal::targetOf(*this, false);
  if (!t) return t.error();
  Result<std::shared_ptr<const internal::TableInfo>> info = recordsetTable(*t, query);
  if (!info) return lockedAtOpen(info.error(), query.table());
  const internal::TableInfo& table = **info;
  for (const QString& column : query.columns())
    if (table.whole().fieldIndex(column) < 0) return makeError(ErrorCode::NoSuchField);
  internal::TableStatements statements(*info);
  internal::TableSql& texts = statements.texts(*t);
  Result<const internal::TableSql::SelectSql*> sql = texts.select(query, false);
  if (!sql) return sql.error();
  if (query.whereText()) internal::refreshPlannerStatistics(*t, texts);
  Result<Statement> stmt = t->exec->prepare((*sql)->sql, Activity::Read, table.name);
  if (!stmt) return lockedAtOpen(stmt.error(), table.name);
  (*sql)->bind(*stmt, 0, query.parameters());
  const int width = static_cast<int>(table.fields.size());
  // A block of the same width is cleared and reused; any other width is replaced with a new block.
  if (rows.width() == width)
    rows.clear();
  else
    rows = RowBlock(width);
  // The statement ends with this call: nothing stays open once the rows are in.
  for (;;) {
    Result<bool> found = stmt->step(Activity::Read, table.name);
    if (!found) return lockedAtOpen(found.error(), table.name);
    if (!*found) return {};
    // Values are taken from column 1 on, after the row id that the SELECT puts in column 0.
    stmt->appendValues(1, table.fields, rows);
  }
}

Status Database::execute(const QString& sql) {
  // Only text that parseDdl accepts goes further; anything else fails before a write target is
  // resolved.
  Result<internal::DdlStatement> parsed = internal::parseDdl(sql);
  if (!parsed) return parsed.error();
  Result<Target> t = internal::targetOf(*this, true);
  if (!t) return t.error();
  return std::visit(
      [&](auto& s) -> Status {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, internal::CreateTableStatement>) {
          return internal::createTable(*t, s.table, s.fields, true);
        } else if constexpr (std::is_same_v<S, internal::CreateIndexStatement>) {
          return internal::createIndex(*t, s.table, s.index);
        } else if constexpr (std::is_same_v<S, internal::AddColumnStatement>) {
          return internal::addColumn(*t, s.table, s.field);
        } else if constexpr (std::is_same_v<S, internal::DropTableStatement>) {
          return internal::dropTable(*t, s.table);
        } else if constexpr (std::is_same_v<S, internal::DeleteAllStatement>) {
          return internal::deleteAllRows(*t, s.table);
        } else {
          // Without an IN file, the copy stays within this database.
          if (!s.file) return internal::copyTable(*t, s.source, *t, s.target);
          // SELECT * INTO t IN 'file' FROM s: the other file receives the copy.
          const QString path = si::platform::ResolvePath(*s.file);
          if (!QFileInfo(path).isFile()) return makeError(ErrorCode::FileNotFound, *s.file);
          // A file already open in this process is reached through its registry entry, unless it
          // is held exclusively.
          if (auto open = state_->core->registry.find(path)) {
            if (open->exclusive) return makeError(ErrorCode::FileInUse, *s.file);
            return internal::copyTable(*t, s.source, internal::targetOf(*open), s.target);
          }
          // Otherwise a separate connection is opened on the canonical path, and its metadata must
          // read before the copy goes ahead.
          Result<std::shared_ptr<Connection>> other =
              Connection::open(internal::FileRegistry::canonical(path), false);
          if (!other) return other.error();
          const Target otherTarget{other->get(), other->get(), "main"};
          if (Result<internal::Meta> meta = internal::readMeta(otherTarget); !meta) return meta.error();
          return internal::copyTable(*t, s.source, otherTarget, s.target);
        }
      },
      *parsed);
}

TableDef Database::createTableDef(const QString& name) {
  return TableDef(*this, name);
}

Result<TableDef> Database::tableDef(const QString& name) {
  // The definition is reloaded before it is returned, and a failing reload is returned as the
  // error.
  TableDef def(*this, name);
  if (Status s = def.reload(); !s) return s.error();
  return def;
}

Result<QStringList> Database::tableNames() {
  Result<Target> t = internal::targetOf(*this, false);
  if (!t) return t.error();
  Result<std::shared_ptr<const internal::Catalog>> catalog = internal::readCatalog(*t);
  if (!catalog) return catalog.error();
  QStringList names;
  for (const auto& table : (*catalog)->tables) names << table->name;
  return names;
}

Result<bool> Database::tableExists(const QString& name) {
  Result<Target> t = internal::targetOf(*this, false);
  if (!t) return t.error();
  Result<std::shared_ptr<const internal::Catalog>> catalog = internal::readCatalog(*t);
  if (!catalog) return catalog.error();
  return (*catalog)->find(name) != nullptr;
}

Result<TableStamp> Database::tableStamp(const QString& name) {
  Result<Target> t = internal::targetOf(*this, false);
  if (!t) return t.error();
  Result<std::shared_ptr<const internal::Catalog>> catalog = internal::readCatalog(*t);
  if (!catalog) return catalog.error();
  // The stamp refers to the catalog's entry only weakly, and is empty when the name is not found.
  return TableStamp(std::weak_ptr<const void>((*catalog)->find(name)));
}

Status Database::dropTable(const QString& table) {
  Result<Target> t = internal::targetOf(*this, true);
  if (!t) return t.error();
  return internal::dropTable(*t, table);
}

Status Database::renameTable(const QString& from, const QString& to) {
  Result<Target> t = internal::targetOf(*this, true);
  if (!t) return t.error();
  return internal::renameTable(*t, from, to);
}

Status Database::copyTable(const QString& source, Database& destination, const QString& name) {
  Result<Target> from = internal::targetOf(*this, false);
  if (!from) return from.error();
  Result<Target> to = internal::targetOf(destination, true);
  if (!to) return to.error();
  return internal::copyTable(*from, source, *to, name);
}

Status Database::newPassword(const QString& oldPassword, const QString& newPassword) {
  Result<Target> t = internal::targetOf(*this, true);
  if (!t) return t.error();
  // Changing the key needs the database opened exclusively, which is checked before the stored key
  // is read.
  if (!state_->exclusive) return makeError(ErrorCode::ExclusiveRequired);
  Result<internal::Meta> meta = internal::readMeta(*t);
  if (!meta) return meta.error();
  // The old password must match the stored key check.
  if (!internal::keyMatches(meta->key, oldPassword)) return makeError(ErrorCode::InvalidPassword);
  const internal::KeyCheck key = internal::makeKeyCheck(newPassword);
  Result<Statement> stmt = t->exec->prepare(
      "UPDATE " + t->object("_dao_meta") + " SET salt = ?, key_check = ? WHERE id = 1", Activity::Write);
  if (!stmt) return stmt.error();
  // A key without a password stores NULL for both the salt and the check.
  if (key.hasPassword()) {
    stmt->bindBlob(0, key.salt);
    stmt->bindBlob(1, key.digest);
  } else {
    stmt->bindNull(0);
    stmt->bindNull(1);
  }
  return stmt->run(Activity::Write);
}

}  // namespace dao
