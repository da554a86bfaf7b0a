/*
 * Remembers per table which "_rid" a first-row condition found and which whole-table fields such
 * conditions name, so an update touching one of them drops every remembered row.
 */
#include "dao/internal/row_memo.h"

#include "dao/internal/catalog.h"

namespace dao::internal {

namespace {

// Rows remembered per table; past this many they are all forgotten and found again on use.
constexpr std::size_t kMaxRows = 1 << 16;

}  // namespace

qint64 RowMemo::find(const Query& query) const {
  auto it = rows_.find(keyOf(query));
  return it == rows_.end() ? 0 : it->second;
}

void RowMemo::remember(const Query& query, qint64 rid, const std::vector<int>& conditionFields) {
  // Dropping the whole map at the limit needs no eviction order; a forgotten row is simply
  // searched again.
  if (rows_.size() >= kMaxRows) rows_.clear();
  for (int field : conditionFields) {
    if (field >= static_cast<int>(conditionFields_.size())) conditionFields_.resize(field + 1, 0);
    conditionFields_[field] = 1;
  }
  rows_.insert_or_assign(Key{query.whereText(), {query.columns(), query.parameters()}}, rid);
}

void RowMemo::forget(const Query& query) {
  auto it = rows_.find(keyOf(query));
  if (it != rows_.end()) rows_.erase(it);
}

void RowMemo::updated(const TableInfo& table, const std::string& written) {
  if (rows_.empty()) return;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (!written[i]) continue;
    // For a projection, wholeFields maps field i to its position in the whole table, the index
    // conditionFields_ is kept by.
    const std::size_t field = table.base ? static_cast<std::size_t>(table.wholeFields[i]) : i;
    if (field < conditionFields_.size() && conditionFields_[field]) {
      // One hit clears both; fields are marked again as rows are remembered.
      rows_.clear();
      conditionFields_.clear();
      return;
    }
  }
}

}  // namespace dao::internal
