#pragma once

#include <QStringView>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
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

  // UTF-16 texts one after another, grown without first clearing what is written over at once: a block
  // takes a text per cell of its rows, most of them a few characters long.
  class Texts {
   public:
    Texts() = default;
    Texts(Texts&& other) noexcept { *this = std::move(other); }
    Texts& operator=(Texts&& other) noexcept {
      data_ = std::move(other.data_);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
      return *this;
    }

    const char16_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    void clear() { size_ = 0; }
    void truncate(std::size_t size) { size_ = std::min(size, size_); }
    // Room for n more characters at the end, counted in: the caller writes every one of them.
    char16_t* extend(std::size_t n) {
      if (capacity_ - size_ < n) grow(n);
      char16_t* at = data_.get() + size_;
      size_ += n;
      return at;
    }

   private:
    void grow(std::size_t n);

    std::unique_ptr<char16_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
  };

  int width_;
  std::vector<Cell> cells_;
  Texts texts_;
};

}  // namespace dao
