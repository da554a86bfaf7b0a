/*
 * Helpers that read one column of a recordset's current row as trimmed text, as an amount, or as
 * an AR key value.
 */
#include "integrity/row_values.h"

#include "ar/ar_tables.h"
#include "text/fixed_width.h"

namespace si::integrity {

QString TrimmedText(const dao::Recordset& row, const char* column) {
  dao::Result<dao::Value> value = row.value(QString::fromLatin1(column));
  // A failed read gives an empty string, so callers cannot tell a missing column from a blank one.
  return value ? text::Trim(value->toTextOr()) : QString();
}

dao::Result<double> Amount(const dao::Recordset& row, const char* column) {
  dao::Result<dao::Value> value = row.value(QString::fromLatin1(column));
  if (!value) return value.error();
  // Only the read error is passed on; a value ar::NumberOr0 cannot treat as a number becomes 0.
  return ar::NumberOr0(*value);
}

double AmountOr0(const dao::Recordset& row, const char* column) {
  dao::Result<double> amount = Amount(row, column);
  return amount ? *amount : 0;
}

dao::Value KeyValue(const QString& text) {
  // The text is passed through ar::KeyText, so selections match keys in the same form the AR
  // tables store them.
  return dao::Value::text(ar::KeyText(dao::Value::text(text)));
}

}  // namespace si::integrity
