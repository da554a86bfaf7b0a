/*
 * Decides what a field stores when a value is assigned to it. coerceForField passes Null through,
 * then dispatches on the field type: a text check, integer rounding with a range check, or a range
 * check on a real number. numberOf is the shared step that turns text, integer and real kinds into
 * a double. Every numeric field accepts numeric text except Date, which refuses text before it
 * reaches numberOf. Each branch returns either a Value of the field's own kind or an error;
 * nothing is truncated.
 */
#include "dao/value_rules.h"

#include <cmath>
#include <limits>
#include <optional>

#include "text/day_serial.h"
#include "text/number_text.h"

namespace dao {

namespace {

Error conversionError() {
  return makeError(ErrorCode::DataTypeConversion);
}

// The number of a non-Null value for a numeric field; text must be numeric as a whole.
Result<double> numberOf(const Value& value) {
  if (value.isText()) {
    if (auto parsed = parseWholeNumber(value.rawText())) return *parsed;
    return conversionError();
  }
  if (value.kind() == ValueKind::Integer || value.kind() == ValueKind::Long)
    return static_cast<double>(value.rawInteger());
  return value.rawReal();
}

template <typename Int>
std::optional<qint64> asLong(std::optional<Int> n) {
  return n ? std::optional<qint64>(*n) : std::nullopt;
}

Result<Value> toInteger(const Value& value, bool sixteenBit) {
  qint64 n = 0;
  if (value.kind() == ValueKind::Integer || value.kind() == ValueKind::Long) {
    n = value.rawInteger();
    const qint64 low = sixteenBit ? std::numeric_limits<qint16>::min() : std::numeric_limits<qint32>::min();
    const qint64 high = sixteenBit ? std::numeric_limits<qint16>::max() : std::numeric_limits<qint32>::max();
    // Integer kinds are range-checked exactly, without rounding, so Long 40000 assigned to an
    // Integer field fails with NumericOverflow.
    if (n < low || n > high) return makeError(ErrorCode::NumericOverflow);
  } else {
    Result<double> d = numberOf(value);
    if (!d) return d.error();
    // NaN counts as a conversion error rather than an overflow, and it is caught before rounding.
    if (std::isnan(*d)) return conversionError();
    // CInt/CLng rounding: ties to even on the binary value, not on its 15-digit text.
    const std::optional<qint64> rounded =
        sixteenBit ? asLong(si::text::ToInt16(*d)) : asLong(si::text::ToInt32(*d));
    // Under ties to even, 2.5 becomes 2 and 3.5 becomes 4. 32767.6 assigned to an Integer field
    // rounds to 32768, falls outside 16 bits and fails.
    if (!rounded) return makeError(ErrorCode::NumericOverflow);
    n = *rounded;
  }
  return sixteenBit ? Value::integer(n) : Value::lng(n);
}

Result<Value> toText(const Field& field, const Value& value, const QString& table) {
  Result<QString> text = value.toText();
  if (!text) return text.error();
  // Length is measured on the converted text and is checked before emptiness, so the number 123456
  // assigned to Text(5) fails with FieldTooSmall.
  if (text->size() > field.size) return makeError(ErrorCode::FieldTooSmall);
  if (text->isEmpty() && !field.allowZeroLength)
    return makeError(ErrorCode::ZeroLengthNotAllowed,
                     table.isEmpty() ? field.name : table + u'.' + field.name);
  return Value::text(*text);
}

}  // namespace

Result<Value> coerceForField(const Field& field, const Value& value, const QString& table) {
  if (value.isNull()) return Value();
  switch (field.type) {
    case FieldType::Text:
      return toText(field, value, table);
    case FieldType::Integer:
      return toInteger(value, true);
    case FieldType::Long:
      return toInteger(value, false);
    case FieldType::Single: {
      Result<double> d = numberOf(value);
      if (!d) return d.error();
      if (std::isnan(*d)) return conversionError();
      // The absolute value of an infinity exceeds float max, so infinities overflow here. So does
      // the finite 3.5e38.
      if (std::fabs(*d) > std::numeric_limits<float>::max()) return makeError(ErrorCode::NumericOverflow);
      return Value::single(*d);
    }
    case FieldType::Double: {
      Result<double> d = numberOf(value);
      if (!d) return d.error();
      if (std::isnan(*d)) return conversionError();
      if (!std::isfinite(*d)) return makeError(ErrorCode::NumericOverflow);
      return Value::dbl(*d);
    }
    case FieldType::Date: {
      if (value.isText()) return conversionError();
      Result<double> d = numberOf(value);
      if (!d) return d.error();
      if (std::isnan(*d)) return conversionError();
      // Both bounds are inclusive, so exactly kMinDaySerial and exactly kMaxDaySerial are
      // accepted.
      if (!(*d >= si::text::kMinDaySerial && *d <= si::text::kMaxDaySerial))
        return makeError(ErrorCode::NumericOverflow);
      return Value::date(*d);
    }
  }
  return conversionError();
}

}  // namespace dao
