#pragma once

#include <QString>
#include <vector>

namespace dao {

// Field types in use. Text(n) holds at most n characters (1..255); Integer is 16-bit, Long 32-bit;
// Single is stored as (double)(float)x; Date is a day serial (see text/day_serial.h).
enum class FieldType { Text, Integer, Long, Single, Double, Date };

// A column. `size` is the Text length in characters; other types report their width in bytes.
// Fields made through the object model refuse "" unless allowZeroLength; fields made by SQL text
// accept it. An autoIncrement Long is numbered by the database from 1 in a new table.
struct Field {
  QString name;
  FieldType type = FieldType::Text;
  int size = 0;
  bool allowZeroLength = false;
  bool autoIncrement = false;
};

struct IndexField {
  QString name;
  bool descending = false;
};

// An index of one table. Names are per table: two tables of one file may both have "Ndex".
struct Index {
  QString name;
  bool primary = false;
  bool unique = false;
  std::vector<IndexField> fields;

  void addField(const QString& field, bool descending = false) { fields.push_back({field, descending}); }
};

// Width in bytes of the non-text types; Text's default size 50.
int defaultFieldSize(FieldType type);
QString fieldTypeName(FieldType type);

}  // namespace dao
