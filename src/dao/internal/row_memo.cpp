#include "dao/internal/row_memo.h"

#include <functional>

#include "dao/internal/catalog.h"

namespace dao::internal {

namespace {

// Rows remembered per table; past this many they are all forgotten and found again on use.
constexpr std::size_t kMaxRows = 1 << 16;

}  // namespace

std::size_t RowMemo::Hash::of(const char* where, const std::vector<Value>& parameters) {
  std::size_t h = std::hash<const void*>{}(where);
  for (const Value& v : parameters) {
    h = h * 31 + static_cast<std::size_t>(v.kind());
    switch (v.kind()) {
      case ValueKind::Null:
        break;
      case ValueKind::Text:
        // FNV-1a over the UTF-16 units: the texts are short keys, looked up at every open.
        for (QChar c : v.rawText()) h = (h ^ c.unicode()) * 1099511628211ull;
        break;
      case ValueKind::Integer:
      case ValueKind::Long:
        h = h * 31 + std::hash<qint64>{}(v.rawInteger());
        break;
      default:
        h = h * 31 + std::hash<double>{}(v.rawReal());
        break;
    }
  }
  return h;
}

qint64 RowMemo::find(const char* where, const std::vector<Value>& parameters) const {
  auto it = rows_.find(Lookup{where, &parameters});
  return it == rows_.end() ? 0 : it->second;
}

void RowMemo::remember(const char* where, const std::vector<Value>& parameters, qint64 rid,
                       const std::vector<int>& conditionFields) {
  if (rows_.size() >= kMaxRows) rows_.clear();
  for (int field : conditionFields) {
    if (field >= static_cast<int>(conditionFields_.size())) conditionFields_.resize(field + 1, 0);
    conditionFields_[field] = 1;
  }
  rows_.insert_or_assign(Key{where, parameters}, rid);
}

void RowMemo::forget(const char* where, const std::vector<Value>& parameters) {
  auto it = rows_.find(Lookup{where, &parameters});
  if (it != rows_.end()) rows_.erase(it);
}

void RowMemo::updated(const TableInfo& table, const std::string& written) {
  if (rows_.empty()) return;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (!written[i]) continue;
    const std::size_t field = table.base ? static_cast<std::size_t>(table.wholeFields[i]) : i;
    if (field < conditionFields_.size() && conditionFields_[field]) {
      rows_.clear();
      conditionFields_.clear();
      return;
    }
  }
}

}  // namespace dao::internal
