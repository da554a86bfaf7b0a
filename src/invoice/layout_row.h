#pragma once

#include <QHash>
#include <QString>

#include <vector>

#include "dao/recordset.h"
#include "dao/result.h"
#include "dao/schema.h"
#include "dao/value.h"
#include "database/layouts/table_layout.h"

namespace si::invoice {

// A table layout with its column names indexed (ignoring case, as the engine matches them).
class RowLayout {
 public:
  explicit RowLayout(const database::TableLayout& layout);
  const database::TableLayout& layout() const { return layout_; }
  int size() const { return static_cast<int>(layout_.fields.size()); }
  // -1 when the layout has no such column.
  int indexOf(const QString& column) const;
  // The column as the value checks see it.
  const dao::Field& field(int index) const { return fields_[index]; }

 private:
  const database::TableLayout& layout_;
  // Callers nearly always spell a column as the layout does: that look-up folds no case.
  QHash<QString, int> exact_;
  QHash<QString, int> index_;
  std::vector<dao::Field> fields_;
};

const RowLayout& HeaderRowLayout();   // the invoice header layout (staging tables and header logs)
const RowLayout& DetailRowLayout();   // the invoice line layout (staging tables and detail logs)
const RowLayout& ItemHPPRowLayout();  // the item cost records

// A column of a layout looked up once by name, for code that reads or fills many rows.
class Column {
 public:
  Column(const RowLayout& layout, const char* name)
      : name_(name), index_(layout.indexOf(QLatin1String(name))) {}
  const char* name() const { return name_; }
  int index() const { return index_; }  // -1 when the layout has no such column

 private:
  const char* name_;
  int index_;
};

// One row of a layout held in memory, every column Null until set. An assignment is checked as the
// column checks it (text length, zero length, numeric range, date range), so a value a stored row
// would refuse is refused here, before anything is written.
class LayoutRow {
 public:
  explicit LayoutRow(const RowLayout& layout);

  const RowLayout& layout() const { return *layout_; }
  dao::Status set(const QString& column, const dao::Value& value);
  dao::Status setAt(int index, const dao::Value& value);
  dao::Status set(const Column& column, const dao::Value& value);
  // Null for a column the layout lacks or that was never set.
  const dao::Value& value(const QString& column) const;
  const dao::Value& at(int index) const { return values_[index]; }
  // Null and non-numbers read as 0, Null text as "".
  double number(const QString& column) const;
  QString text(const QString& column) const;
  const dao::Value& value(const Column& column) const;
  double number(const Column& column) const;
  QString text(const Column& column) const;

 private:
  const RowLayout* layout_;
  std::vector<dao::Value> values_;
};

// Where each column of a layout sits in an open recordset (-1 when the table lacks it), taken once per
// open recordset so that rows are written by position.
std::vector<int> ColumnPositions(const dao::Recordset& rs, const RowLayout& layout);

}  // namespace si::invoice
