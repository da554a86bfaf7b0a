/*
 * Brings a table up to an UpgradeMember. It reads the table's catalog, adds each missing column by
 * an Alter Table statement and each missing index, and then fills the Null cells of the member's
 * columns. A transaction is begun lazily by the begin lambda, which is handed down to the fill
 * helpers: the first change of any kind starts it, and later calls reuse it. FillRow is shared by
 * both fill paths. FillByWalk visits every row after columns were added, while FillByNullQueries
 * selects only the Null cells of existing columns.
 */
#include "schema/upgrade_routine.h"

#include <optional>

#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "dao/transaction.h"
#include "schema/log.h"

namespace si::schema {

namespace {

// Looks the column up through the catalog's field lookup, so "present" means whatever
// TableDef::field matches.
bool HasField(const dao::TableDef& def, const QString& name) {
  return def.field(name).has_value();
}

// The value a Null cell of `column` receives in the row on which `rows` stands (Null: none).
dao::Result<dao::Value> FillValue(const dao::Recordset& rows, const MemberColumn& column) {
  // A None or Constant fill returns the stored constant; a Computed fill reads its columns from
  // the current row in the order of reads and hands them to compute, and any failed read ends the
  // fill with that error.
  if (column.fill.kind != Fill::Kind::Computed) return column.fill.constant;
  std::vector<dao::Value> read;
  for (const QString& name : column.fill.reads) {
    dao::Result<dao::Value> v = rows.value(name);
    if (!v) return v.error();
    read.push_back(*v);
  }
  return column.fill.compute(read);
}

// Writes the fill of the Null cells of `columns` in the row on which `rows` stands; true when it wrote.
dao::Result<bool> FillRow(dao::Recordset& rows, const std::vector<const MemberColumn*>& columns,
                          const std::function<dao::Status()>& begin) {
  // A row is put into edit mode only once a cell really gets a value, so a row with nothing to
  // write is never edited or updated and starts no transaction.
  bool editing = false;
  for (const MemberColumn* column : columns) {
    dao::Result<dao::Value> current = rows.value(column->name);
    if (!current) return current.error();
    // Cells that already hold a value are skipped; this is what keeps stored values from ever
    // being overwritten.
    if (!current->isNull()) continue;
    dao::Result<dao::Value> value = FillValue(rows, *column);
    if (!value) return value.error();
    // A Null fill value (for example a computed fill that declines this row) leaves the cell empty
    // and costs no edit.
    if (value->isNull()) continue;
    if (!editing) {
      // begin comes before edit so that the first write of the whole member already falls inside
      // the transaction.
      if (dao::Status s = begin(); !s) return s.error();
      if (dao::Status s = rows.edit(); !s) return s.error();
      editing = true;
    }
    if (dao::Status s = rows.setValue(column->name, *value); !s) return s.error();
  }
  // One update per row covers every column filled in it; false tells the caller the row was left
  // untouched.
  if (!editing) return false;
  if (dao::Status s = rows.update(); !s) return s.error();
  return true;
}

// After columns were added every row needs its fill: one walk over the table in stored order.
dao::Result<int> FillByWalk(dao::Database& db, const QString& table,
                            const std::vector<const MemberColumn*>& columns,
                            const std::function<dao::Status()>& begin) {
  // Opening by table name reads every row, which is needed because a column added a moment ago is
  // Null in every row.
  dao::Result<dao::Recordset> rows = db.openRecordset(table);
  if (!rows) return rows.error();
  int written = 0;
  while (!rows->eof()) {
    // The count is of rows written, not of cells.
    dao::Result<bool> wrote = FillRow(*rows, columns, begin);
    if (!wrote) return wrote.error();
    if (*wrote) ++written;
    if (dao::Status s = rows->moveNext(); !s) return s.error();
  }
  rows->close();
  return written;
}

// A current table's empty cells: one query per column selects only its Null cells, so a table without
// any costs no row read.
dao::Result<int> FillByNullQueries(dao::Database& db, const QString& table,
                                   const std::vector<const MemberColumn*>& columns,
                                   const std::function<dao::Status()>& begin) {
  int written = 0;
  for (const MemberColumn* column : columns) {
    // The query selects the column plus the columns its computed fill reads, because FillValue
    // reads them from the same row; for a column X whose fill reads X and Y, the fields are X and
    // Y, and {0} in the where clause stands for X.
    dao::Query query(table);
    std::vector<QString> fields{column->name};
    for (const QString& read : column->fill.reads) {
      // The column itself is already the first field, so a read of it (in any case) is not added
      // twice.
      if (read.compare(column->name, Qt::CaseInsensitive) != 0) fields.push_back(read);
    }
    query.select(fields);
    query.column(column->name);
    query.where("{0} Is Null");
    dao::Result<dao::Recordset> rows = db.openRecordset(query, dao::RecordsetType::Dynaset);
    if (!rows) return rows.error();
    while (!rows->eof()) {
      // Only this column is passed, so a row with Null cells in two columns is edited once per
      // column and counted once per column in written.
      dao::Result<bool> wrote = FillRow(*rows, {column}, begin);
      if (!wrote) return wrote.error();
      if (*wrote) ++written;
      if (dao::Status s = rows->moveNext(); !s) return s.error();
    }
    rows->close();
  }
  return written;
}

}  // namespace

// For example, AddColumnText("Giro", "Text(50)") gives " Add Column Giro Text(50);", which
// RunUpgrade appends directly after "Alter Table " and the table name.
QString AddColumnText(const QString& name, const QString& type) {
  return QStringLiteral(" Add Column ") + name + QLatin1Char(' ') + type + QLatin1Char(';');
}

bool HasIndex(const std::vector<dao::Index>& indexes, const database::IndexDef& wanted) {
  for (const dao::Index& index : indexes) {
    // A match by name is enough; otherwise only a single-field index on the wanted column counts,
    // so a multi-field index that contains the column does not.
    if (index.name.compare(wanted.name, Qt::CaseInsensitive) == 0) return true;
    if (index.fields.size() == 1 &&
        index.fields.front().name.compare(wanted.column, Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

dao::Result<UpgradeOutcome> RunUpgrade(dao::Database& db, const QString& table, const UpgradeMember& member,
                                       const UpgradeOptions& options) {
  // A missing table yields NoTable and nothing is created; any other catalog error is returned as
  // is.
  dao::Result<dao::TableDef> def = db.tableDef(table);
  if (!def) {
    if (def.error().code == dao::ErrorCode::NoSuchTable) return UpgradeOutcome::NoTable;
    return def.error();
  }
  std::vector<const MemberColumn*> missingColumns;
  for (const MemberColumn& column : member.columns) {
    if (!HasField(*def, column.name)) missingColumns.push_back(&column);
  }
  std::vector<const database::IndexDef*> missingIndexes;
  for (const database::IndexDef& index : member.indexes) {
    if (!HasIndex(def->indexes(), index)) missingIndexes.push_back(&index);
  }
  // Decided before anything changes: a fill is needed when a column will be added or the member
  // asks for a fill on every run.
  const bool fill = !missingColumns.empty() || member.fillAlways;
  // This early return happens before begin is ever called, so an up-to-date table costs no
  // transaction.
  if (missingColumns.empty() && missingIndexes.empty() && !member.fillAlways) return UpgradeOutcome::Current;

  // Stays empty until begin is first called; begin is idempotent, so the column, index and fill
  // steps all share one transaction.
  std::optional<dao::Transaction> tx;
  const auto begin = [&]() -> dao::Status {
    if (tx) return {};
    dao::Result<dao::Transaction> started = db.beginTransaction();
    if (!started) return started.error();
    tx.emplace(std::move(*started));
    return {};
  };
  bool changed = false;
  if (!missingColumns.empty() || !missingIndexes.empty()) {
    if (dao::Status s = begin(); !s) return s.error();
    for (const MemberColumn* column : missingColumns) {
      // The statement text is appended directly after the table name, for example "Alter Table T
      // Add Column X Double;". The first failing column ends the member with its error.
      if (dao::Status s = db.execute(QStringLiteral("Alter Table ") + table + column->statement); !s) {
        qCWarning(lcSchema).noquote() << member.name << "on" << table << "- column" << column->name
                                      << "not added:" << s.error().description;
        return s.error();
      }
    }
    if (!missingIndexes.empty()) {
      // The catalog is read again after the Alter Table statements, so the indexes can be created
      // on columns that were added just above.
      dao::Result<dao::TableDef> altered = db.tableDef(table);
      if (!altered) return altered.error();
      for (const database::IndexDef* wanted : missingIndexes) {
        dao::Index index = altered->createIndex(wanted->name);
        index.addField(wanted->column);
        if (dao::Status s = altered->appendIndex(index); !s) {
          qCWarning(lcSchema).noquote() << member.name << "on" << table << "- index" << wanted->name
                                        << "not added:" << s.error().description;
          return s.error();
        }
      }
    }
    changed = true;
  }
  if (fill) {
    std::vector<const MemberColumn*> filled;
    // Every member column with a fill takes part, not only the added ones, so Null cells of
    // columns that were already present are filled too.
    for (const MemberColumn& column : member.columns) {
      if (column.fill.kind != Fill::Kind::None) filled.push_back(&column);
    }
    if (!filled.empty()) {
      // When columns were added every row holds Nulls, so the table is walked once; otherwise only
      // the Null cells are selected, column by column.
      dao::Result<int> written = missingColumns.empty() ? FillByNullQueries(db, table, filled, begin)
                                                        : FillByWalk(db, table, filled, begin);
      if (!written) {
        qCWarning(lcSchema).noquote()
            << member.name << "on" << table << "- rows not filled:" << written.error().description;
        return written.error();
      }
      if (*written > 0) changed = true;
    }
  }
  // When nothing changed, begin was never called, so there is no transaction to commit; conversely
  // changed implies begin succeeded, so tx is set at the commit.
  if (!changed) return UpgradeOutcome::Current;
  if (options.beforeCommit) {
    // A failing hook returns its error before the commit, so none of the member's changes is
    // committed.
    if (dao::Status s = options.beforeCommit(); !s) return s.error();
  }
  if (dao::Status s = tx->commit(); !s) return s.error();
  qCInfo(lcSchema).noquote() << member.name << "upgraded" << table;
  return UpgradeOutcome::Upgraded;
}

}  // namespace si::schema
