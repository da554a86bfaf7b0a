#include "dao/internal/list_key.h"

namespace dao::internal {

std::size_t hashItem(std::size_t h, const QString& name) {
  h = h * 31 + static_cast<std::size_t>(name.size());
  if (!name.isEmpty()) h = h * 31 + name.back().unicode();
  return h;
}

std::size_t hashItem(std::size_t h, const Value& value) {
  h = h * 31 + static_cast<std::size_t>(value.kind());
  switch (value.kind()) {
    case ValueKind::Null:
      break;
    case ValueKind::Text:
      // FNV-1a over the UTF-16 units: the texts are short keys, looked up at every open.
      for (QChar c : value.rawText()) h = (h ^ c.unicode()) * 1099511628211ull;
      break;
    case ValueKind::Integer:
    case ValueKind::Long:
      h = h * 31 + std::hash<qint64>{}(value.rawInteger());
      break;
    default:
      h = h * 31 + std::hash<double>{}(value.rawReal());
      break;
  }
  return h;
}

}  // namespace dao::internal
