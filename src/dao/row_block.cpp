#include "dao/row_block.h"

namespace dao {

void RowBlock::append(const ValueView& value) {
  switch (value.kind()) {
    case ValueKind::Null:
      appendNull();
      break;
    case ValueKind::Text:
      appendText(value.rawText());
      break;
    case ValueKind::Integer:
    case ValueKind::Long:
      appendInteger(value.kind(), value.rawInteger());
      break;
    case ValueKind::Single:
    case ValueKind::Double:
    case ValueKind::Date:
      appendReal(value.kind(), value.rawReal());
      break;
  }
}

void RowBlock::appendText(QStringView text) {
  Cell cell;
  cell.kind = ValueKind::Text;
  cell.size = static_cast<quint32>(text.size());
  cell.offset = texts_.size();
  texts_.insert(texts_.end(), text.utf16(), text.utf16() + text.size());
  cells_.push_back(cell);
}

void RowBlock::appendUtf8(std::string_view utf8) {
  // Codes and names are mostly ASCII: those are widened as they are copied, the rest converted by Qt.
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  unsigned char seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) seen |= bytes[i];
  if (seen >= 0x80) {
    appendText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    return;
  }
  Cell& cell = cells_.emplace_back();
  cell.kind = ValueKind::Text;
  cell.size = static_cast<quint32>(utf8.size());
  cell.offset = texts_.size();
  texts_.insert(texts_.end(), bytes, bytes + utf8.size());
}

}  // namespace dao
