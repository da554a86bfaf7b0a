#pragma once

#include <QtGlobal>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "dao/value.h"

namespace dao::internal {

struct TableInfo;

// The rows that first-row dynasets (Query::firstRow, no ORDER BY) of one table found, by condition
// text and parameter values, so that opening one again reads that row alone instead of searching.
//
// A row found stays the first one as long as it still meets the condition, which every use checks,
// and no row before it comes to meet it. Rows come in "_rid" order and a new row always gets a higher
// "_rid" than any before it, so only an UPDATE of a field the condition names can make an earlier row
// meet it: such an update forgets the table's rows. The memo is kept with the catalog, so a schema
// change, a rollback (which could bring back a deleted earlier row) and a close forget it too.
class RowMemo {
 public:
  // The remembered "_rid", or 0.
  qint64 find(const char* where, const std::vector<Value>& parameters) const;
  void remember(const char* where, const std::vector<Value>& parameters, qint64 rid,
                const std::vector<int>& conditionFields);
  void forget(const char* where, const std::vector<Value>& parameters);
  // An UPDATE wrote the fields marked nonzero in `written` (one char per field of `table`, a whole
  // table or a projection of it).
  void updated(const TableInfo& table, const std::string& written);

 private:
  struct Key {
    const char* where;
    std::vector<Value> parameters;
  };
  struct Lookup {
    const char* where;
    const std::vector<Value>* parameters;
  };
  struct Hash {
    using is_transparent = void;
    static std::size_t of(const char* where, const std::vector<Value>& parameters);
    std::size_t operator()(const Key& key) const { return of(key.where, key.parameters); }
    std::size_t operator()(const Lookup& key) const { return of(key.where, *key.parameters); }
  };
  struct Equal {
    using is_transparent = void;
    bool operator()(const Key& a, const Key& b) const {
      return a.where == b.where && a.parameters == b.parameters;
    }
    bool operator()(const Lookup& a, const Key& b) const {
      return a.where == b.where && *a.parameters == b.parameters;
    }
    bool operator()(const Key& a, const Lookup& b) const { return (*this)(b, a); }
  };

  std::unordered_map<Key, qint64, Hash, Equal> rows_;
  std::vector<char> conditionFields_;  // by field of the whole table: named by a remembered condition
};

}  // namespace dao::internal
