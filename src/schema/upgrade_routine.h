#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "dao/database.h"
#include "dao/result.h"
#include "dao/value.h"
#include "database/layouts/table_layout.h"

// The in-place upgrade of a table that an older version made with fewer columns. A member is data: the
// columns it manages (each with the statement text that adds it and what its empty cells receive), the
// indexes that belong to them, and its probe column. The routine compares the table's catalog with the
// member's lists, adds every column and index the table lacks and fills the Null cells of the member's
// columns, all in one transaction: an interrupted upgrade leaves the table as it was, and the next
// moment does it whole. Stored values are never overwritten.
namespace si::schema {

// What the Null cells of a column receive once the member has added a column to the table.
struct Fill {
  enum class Kind { None, Constant, Computed };
  Kind kind = Kind::None;
  dao::Value constant;
  // Computed: the columns read from the same row (in this order) and the value made of them.
  std::vector<QString> reads;
  std::function<dao::Value(const std::vector<dao::Value>& read)> compute;

  static Fill none() { return {}; }
  static Fill value(dao::Value v) { return {Kind::Constant, std::move(v), {}, {}}; }
  static Fill computed(std::vector<QString> reads,
                       std::function<dao::Value(const std::vector<dao::Value>&)> f) {
    return {Kind::Computed, {}, std::move(reads), std::move(f)};
  }
};

struct MemberColumn {
  QString name;
  QString statement;  // follows "Alter Table " & table, exactly as the member has always run it
  Fill fill;
};

struct UpgradeMember {
  QString name;   // the operation's name, for the log
  QString probe;  // the column whose absence marked an old table, lower case
  std::vector<MemberColumn> columns;
  std::vector<database::IndexDef> indexes;
  // Fill the empty cells of the columns at every run, not only when a column was added.
  bool fillAlways = false;
};

enum class UpgradeOutcome {
  NoTable,   // the table does not exist: nothing is created
  Current,   // every column and index was there (and no empty cell needed a fill)
  Upgraded,  // columns or indexes were added, or empty cells filled
};

struct UpgradeOptions {
  // Runs after the fill, before the commit; an error rolls the whole member back (tests inject faults).
  std::function<dao::Status()> beforeCommit;
};

// The routine on one table. The result is the outcome, or the error that rolled the member back (the
// table then is as it was before the call).
dao::Result<UpgradeOutcome> RunUpgrade(dao::Database& db, const QString& table, const UpgradeMember& member,
                                       const UpgradeOptions& options = {});

// Whether a table has the index: by name (ignoring case), or an index on exactly that one column.
bool HasIndex(const std::vector<dao::Index>& indexes, const database::IndexDef& wanted);

// The statement text of a column: " Add Column " & name & " " & type & ";".
QString AddColumnText(const QString& name, const QString& type);

}  // namespace si::schema
