#pragma once

#include <QStringView>

#include <cstddef>
#include <string_view>
#include <vector>

#include "dao/value.h"
#include "dao/value_view.h"

namespace dao {

// Rows of values of one width kept side by side: a fixed-size cell per value and the texts in one
// buffer, so a block of many rows costs a few allocations and no conversion until a value is read.
// Cells are appended row after row; a view of a text stays valid until the block changes.
class RowBlock {
 public:
  explicit RowBlock(int width = 0) : width_(width > 0 ? width : 0) {}

  int width() const { return width_; }
  qint64 rows() const { return width_ ? static_cast<qint64>(cells_.size()) / width_ : 0; }
  // Drops the rows and keeps the memory for the next ones.
  void clear() {
    cells_.clear();
    texts_.clear();
  }
  // Bytes held, room to grow included: what a snapshot weighs against its memory budget.
  std::size_t bytes() const {
    return cells_.capacity() * sizeof(Cell) + texts_.capacity() * sizeof(char16_t);
  }

  void append(const ValueView& value);
  void appendNull() { cells_.emplace_back(); }
  // A number of an integer kind (Integer, Long), resp. of a real kind (Single, Double, Date).
  void appendInteger(ValueKind kind, qint64 number) {
    Cell& cell = cells_.emplace_back();
    cell.kind = kind;
    cell.integer = number;
  }
  void appendReal(ValueKind kind, double number) {
    Cell& cell = cells_.emplace_back();
    cell.kind = kind;
    cell.real = number;
  }
  void appendText(QStringView text);
  // UTF-8 text, converted as QString::fromUtf8 converts it.
  void appendUtf8(std::string_view utf8);

  ValueView at(qint64 row, int column) const {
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
  Value value(qint64 row, int column) const { return at(row, column).toValue(); }

 private:
  struct Cell {
    ValueKind kind = ValueKind::Null;
    quint32 size = 0;  // text length in UTF-16 units
    union {
      qint64 integer = 0;
      double real;
      quint64 offset;  // where the text starts in texts_
    };
  };

  int width_;
  std::vector<Cell> cells_;
  std::vector<char16_t> texts_;
};

}  // namespace dao
