#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "dao/internal/catalog.h"
#include "dao/internal/sql_text.h"
#include "dao/result.h"
#include "dao/value.h"

namespace dao {
class Query;
struct FieldAmount;
}  // namespace dao

namespace dao::internal {

class Statement;

// The SQL for reading and writing one table of one catalog version under one schema name ("main", or
// the alias of a transaction the file is attached to). Made once and shared by the table's recordsets;
// everything in it follows from the table definition it holds, so it stays right for as long as that
// definition is the one its users work with.
class TableSql {
 public:
  // `whole`: for a projection, the SQL of its whole table, whose planner state it shares.
  TableSql(std::shared_ptr<const TableInfo> table, std::string schema,
           const std::shared_ptr<TableSql>& whole = nullptr);
  TableSql(const TableSql&) = delete;
  TableSql& operator=(const TableSql&) = delete;

  const TableInfo& table() const { return *table_; }
  const std::string& schema() const { return schema_; }

  // Whether the table is a projection: its dynaset selects read the fields too (see select()).
  bool projected() const { return table_->base != nullptr; }

  std::string columns;  // "_rid", then the fields
  std::string from;     // "schema"."table"
  SqlText first, last, next, previous, byId, count, insert, remove, countAmong, autoNumber;

  // UPDATE ... SET <the fields marked nonzero in `written`, one char per field> WHERE "_rid" = ?.
  const SqlText& update(const std::string& written);

  // UPDATE ... SET f = checkfinite(checkfinite(coalesce(f, 0) + ?) + ?, 2), ... WHERE "_rid" = ?: the
  // amounts added to the fields whose positions `fields` lists (three chars each: the position, low byte
  // first, then the places of the sum plus 1, 0 for a sum stored as made; a field listed again gets its
  // next amount after the earlier ones), each sum checked, and rounded to its places, as it is made.
  // `order`: which amount goes to each "?" in turn; `written`: one char per field, nonzero for those.
  struct AddSql {
    SqlText sql;
    std::vector<int> order;
    std::string written;
  };
  const AddSql& addTo(const std::string& fields);
  // The key of addTo() for `amounts` on this table's fields: NoSuchField for a position outside them,
  // DataTypeConversion for a field that is not Double.
  Result<std::string> additionFields(std::span<const FieldAmount> amounts) const;
  // Binds the amounts of `add` to its "?" in turn, from position 0; returns the position of "_rid".
  static int bindAmounts(Statement& stmt, const AddSql& add, std::span<const FieldAmount> amounts);

  // The SQL that opens a dynaset or snapshot of a query.
  struct SelectSql {
    SqlText sql;
    // The select gives "_rid" and the fields (as `columns`), not "_rid" alone.
    bool readsFields = false;
    // For a first-row dynaset without ORDER BY: the row of a given "_rid" if it meets the condition
    // ("_rid" bound first, then the condition's parameters), and the positions in the whole table of
    // the fields the condition names (see RowMemo).
    SqlText stillFirst;
    std::vector<int> conditionFields;
    // One char per parameter of the condition, nonzero for one compared with a Text column.
    std::vector<char> textParameters;
    // The condition as translated ("" without one).
    std::string condition;

    // Binds the query's parameters from position `first` on; a number compared with a Text column goes
    // as the text a Text field stores for it.
    void bind(Statement& stmt, int first, const std::vector<Value>& parameters) const;
  };

  // addTo(fields) for the row of a given "_rid" only if it meets the condition of `select` (bound after
  // "_rid"): the first row a memo remembers, checked and added to in one statement.
  const SqlText& addToIfMeets(const std::string& fields, const SelectSql& select);

  // The SELECT of a dynaset ("_rid" only; "_rid" and the fields for a projection or a first-row query,
  // so that its first row needs no read of its own) or a snapshot ("_rid" and the fields) for `query`,
  // in the query's order, then "_rid". Conditions and orders name the fields of the whole table.
  // Translated once per WHERE / ORDER BY text; errors (a bad expression, a parameter count that does
  // not match the condition's "?") are returned every time and nothing is kept.
  Result<const SelectSql*> select(const Query& query, bool dynaset);

  // What the layer knows of the planner statistics of the table (see planner_stats.h).
  struct PlannerState {
    bool checked = false;
    qint64 rows = 0;           // rows now, as far as this connection has seen
    qint64 analyzedRows = -1;  // rows when the statistics were taken; -1: never
  };
  // One state per table: a projection shares its whole table's.
  PlannerState& planner() { return *planner_; }

 private:
  struct CachedSelect {
    const char* where;
    const char* orderBy;
    bool dynaset;
    int rowLimit;
    std::vector<QString> columns;
    int parameters;
    SelectSql sql;
  };

  std::shared_ptr<const TableInfo> table_;
  std::string schema_;
  std::shared_ptr<PlannerState> planner_;
  std::unordered_map<std::string, SqlText> updates_;
  std::unordered_map<std::string, AddSql> additions_;
  std::unordered_map<std::string, SqlText> checkedAdditions_;
  std::vector<std::unique_ptr<CachedSelect>> selects_;
};

}  // namespace dao::internal
