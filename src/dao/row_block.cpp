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
  // Codes and names are mostly ASCII: those are widened in place, the rest converted by Qt.
  const std::size_t at = texts_.size();
  texts_.resize(at + utf8.size());
  char16_t* out = texts_.data() + at;
  unsigned char seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    seen |= c;
    out[i] = c;
  }
  if (seen >= 0x80) {
    texts_.resize(at);
    appendText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    return;
  }
  Cell& cell = cells_.emplace_back();
  cell.kind = ValueKind::Text;
  cell.size = static_cast<quint32>(utf8.size());
  cell.offset = at;
}

}  // namespace dao
