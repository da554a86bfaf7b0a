/*
 * Turns a table layout into an in-memory row model. RowLayout maps each column name to its
 * position, both as spelt and lower-cased. LayoutRow holds one value per position and checks each
 * assignment against the column's type and size before storing it. Column caches a position once,
 * and ColumnPositions maps layout positions to the positions of an open recordset, so rows can be
 * written by index.
 */
#include "invoice/layout_row.h"

#include "dao/value_rules.h"
#include "database/layouts/invoice_layouts.h"
#include "database/layouts/statistics_layouts.h"

namespace si::invoice {

RowLayout::RowLayout(const database::TableLayout& layout) : layout_(layout) {
  for (int i = 0; i < size(); ++i) {
    const database::FieldDef& def = layout_.fields[i];
    // When two names differ only in case, the lower-cased map keeps the later position, since
    // QHash::insert replaces an existing key.
    exact_.insert(def.name, i);
    index_.insert(def.name.toLower(), i);
    dao::Field field;
    field.name = def.name;
    field.type = def.type;
    field.size = def.size;
    fields_.push_back(field);
  }
}

int RowLayout::indexOf(const QString& column) const {
  if (const auto found = exact_.constFind(column); found != exact_.cend()) return *found;
  // Exact spelling first; otherwise case is folded, so "itemcode" still finds ItemCode.
  return index_.value(column.toLower(), -1);
}

const RowLayout& HeaderRowLayout() {
  static const RowLayout layout(database::InvoiceHeaderLayout());
  return layout;
}

const RowLayout& DetailRowLayout() {
  static const RowLayout layout(database::InvoiceDetailLayout());
  return layout;
}

const RowLayout& ItemHPPRowLayout() {
  static const RowLayout layout(database::ItemHPPRecordLayout());
  return layout;
}

namespace {
const dao::Value kNull;
}

// Sized to the layout, with every value default-constructed.
LayoutRow::LayoutRow(const RowLayout& layout) : layout_(&layout), values_(layout.size()) {}

dao::Status LayoutRow::set(const QString& column, const dao::Value& value) {
  const int index = layout_->indexOf(column);
  if (index < 0) return dao::makeError(dao::ErrorCode::NoSuchField, column);
  return setAt(index, value);
}

dao::Status LayoutRow::setAt(int index, const dao::Value& value) {
  auto stored = dao::coerceForField(layout_->field(index), value);
  if (!stored.ok()) return stored.error();
  // Replaced only after the check passes, so a refused value leaves the column's earlier value in
  // place.
  values_[index] = std::move(stored).value();
  return {};
}

dao::Status LayoutRow::set(const Column& column, const dao::Value& value) {
  if (column.index() < 0) return dao::makeError(dao::ErrorCode::NoSuchField, QLatin1String(column.name()));
  return setAt(column.index(), value);
}

const dao::Value& LayoutRow::value(const Column& column) const {
  // A column missing from the layout reads as the shared Null instead of indexing out of range.
  return column.index() < 0 ? kNull : values_[column.index()];
}

double LayoutRow::number(const Column& column) const {
  return value(column).toDoubleOr(0);
}

QString LayoutRow::text(const Column& column) const {
  return value(column).toTextOr(QString());
}

const dao::Value& LayoutRow::value(const QString& column) const {
  const int index = layout_->indexOf(column);
  return index < 0 ? kNull : values_[index];
}

double LayoutRow::number(const QString& column) const {
  return value(column).toDoubleOr(0);
}

QString LayoutRow::text(const QString& column) const {
  return value(column).toTextOr(QString());
}

std::vector<int> ColumnPositions(const dao::Recordset& rs, const RowLayout& layout) {
  std::vector<int> positions(layout.size(), -1);
  // Indexed by layout position, so positions[i] answers for layout field i, the same order
  // LayoutRow::at uses.
  for (int i = 0; i < layout.size(); ++i) positions[i] = rs.fieldIndex(layout.layout().fields[i].name);
  return positions;
}

}  // namespace si::invoice
