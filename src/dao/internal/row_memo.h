#pragma once

#include <QtGlobal>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "dao/internal/list_key.h"
#include "dao/query.h"
#include "dao/value.h"

namespace dao::internal {

struct TableInfo;

// The rows that first-row dynasets (Query::firstRow, no ORDER BY) of one table found, by condition
// text, the columns it names and parameter values, so that opening one again reads that row alone
// instead of searching.
//
// A row found stays the first one as long as it still meets the condition, which every use checks,
// and no row before it comes to meet it. Rows come in "_rid" order and a new row always gets a higher
// "_rid" than any before it, so only an UPDATE of a field the condition names can make an earlier row
// meet it: such an update forgets the table's rows. The memo is kept with the catalog entry of its
// table, so a schema change of the table, a rollback (which could bring back a deleted earlier row) and
// a close forget it too.
class RowMemo {
 public:
  // The remembered "_rid" for the condition of `query` (its text, the columns it names and its
  // parameters), or 0.
  qint64 find(const Query& query) const;
  void remember(const Query& query, qint64 rid, const std::vector<int>& conditionFields);
  void forget(const Query& query);
  // An UPDATE wrote the fields marked nonzero in `written` (one char per field of `table`, a whole
  // table or a projection of it).
  void updated(const TableInfo& table, const std::string& written);

 private:
  using Key = ListKey<const char*, QString, Value>;
  static Key::View keyOf(const Query& query) {
    return {query.whereText(), {query.columns(), query.parameters()}};
  }

  ListKeyMap<qint64, const char*, QString, Value> rows_;
  std::vector<char> conditionFields_;  // by field of the whole table: named by a remembered condition
};

}  // namespace dao::internal
