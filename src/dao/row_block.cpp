#include "dao/row_block.h"

#include <algorithm>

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
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    Cell cell;
    cell.kind = ValueKind::Text;
    cell.size = static_cast<quint32>(utf8.size());
    cell.offset = texts_.size();
    texts_.insert(texts_.end(), utf8.begin(), utf8.end());
    cells_.push_back(cell);
    return;
  }
  appendText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

ValueView RowBlock::at(qint64 row, int column) const {
  const Cell& cell = cells_[static_cast<std::size_t>(row * width_ + column)];
  switch (cell.kind) {
    case ValueKind::Null:
      return {};
    case ValueKind::Text:
      return ValueView::text(QStringView(texts_.data() + cell.offset, static_cast<qsizetype>(cell.size)));
    case ValueKind::Integer:
    case ValueKind::Long:
      return ValueView::number(cell.kind, cell.integer, 0);
    default:
      return ValueView::number(cell.kind, 0, cell.real);
  }
}

}  // namespace dao
