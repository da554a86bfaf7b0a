#pragma once

#include <QString>

#include <vector>

#include "dao/database.h"
#include "dao/schema.h"

// Table layouts declared as data. Other installations' files, the schema upgrades and every reader rely
// on the exact names, types, sizes and column order, so each layout exists once, here, and every family
// of connections creates its tables from the same definition.
namespace si::database {

// One column of a table created column by column: its name, its type and, for Text, its size in
// characters. No column is required or has a default, and a Text column refuses a zero-length text.
struct FieldDef {
  QString name;
  dao::FieldType type;
  int size = 0;  // characters, Text only; 0 for every other type
};

// A single-column, ascending index that is neither primary nor unique.
struct IndexDef {
  QString name;
  QString column;
};

struct TableLayout {
  std::vector<FieldDef> fields;   // in column order
  std::vector<IndexDef> indexes;  // in creation order
};

// Creates the table `tableName` of `layout` in `db`. The table is stored with all its fields before any
// index, then each index is appended on its own. A table of that name that exists already gives
// TableExists and is left untouched; a failing index leaves the table with the indexes appended before it.
dao::Status CreateTable(dao::Database& db, const QString& tableName, const TableLayout& layout);

// Shorthands for writing layouts. Integer is the 16-bit integer of tables created column by column.
namespace fields {
inline FieldDef Text(QString name, int size) {
  return {std::move(name), dao::FieldType::Text, size};
}
inline FieldDef Integer(QString name) {
  return {std::move(name), dao::FieldType::Integer, 0};
}
inline FieldDef Single(QString name) {
  return {std::move(name), dao::FieldType::Single, 0};
}
inline FieldDef Double(QString name) {
  return {std::move(name), dao::FieldType::Double, 0};
}
inline FieldDef Date(QString name) {
  return {std::move(name), dao::FieldType::Date, 0};
}
}  // namespace fields

}  // namespace si::database
