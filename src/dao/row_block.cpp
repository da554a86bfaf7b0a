/*
 * Appends values to a RowBlock, one cell per call. Text cells point into the shared UTF-16 buffer
 * by offset and length. ASCII UTF-8 is widened directly, and only other text goes through Qt's
 * conversion.
 */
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
  char16_t* out = texts_.extend(static_cast<std::size_t>(text.size()));
  if (!text.isEmpty()) std::copy_n(text.utf16(), text.size(), out);
  cells_.push_back(cell);
}

void RowBlock::appendUtf8(std::string_view utf8) {
  // Codes and names are mostly ASCII: those are widened as they are copied, the rest converted by Qt.
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t at = texts_.size();
  char16_t* out = texts_.extend(utf8.size());
  unsigned char seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // ORing all the bytes shows in one pass whether any has the high bit set; 0x41|0xC3 is at
    // least 0x80.
    seen |= bytes[i];
    out[i] = bytes[i];
  }
  if (seen >= 0x80) {
    // The widened bytes are discarded and the converted text is appended instead; appendText
    // pushes the cell.
    texts_.truncate(at);
    appendText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    return;
  }
  Cell& cell = cells_.emplace_back();
  cell.kind = ValueKind::Text;
  cell.size = static_cast<quint32>(utf8.size());
  cell.offset = at;
}

void RowBlock::Texts::grow(std::size_t n) {
  // The buffer grows to at least what is needed, otherwise doubles, and is never below 64: size
  // 60, capacity 64 and n 10 give max(70, 128, 64) = 128.
  const std::size_t capacity = std::max({size_ + n, 2 * capacity_, std::size_t{64}});
  auto data = std::make_unique_for_overwrite<char16_t[]>(capacity);
  // Only the used part is copied; extend's caller writes the rest.
  if (size_ > 0) std::copy_n(data_.get(), size_, data.get());
  data_ = std::move(data);
  capacity_ = capacity;
}

}  // namespace dao
