#include "dao/value_rules.h"

#include <cmath>
#include <limits>

#include "dao/date_serial.h"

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

Result<Value> toInteger(const Value& value, qint64 low, qint64 high, bool sixteenBit) {
  qint64 n = 0;
  if (value.kind() == ValueKind::Integer || value.kind() == ValueKind::Long) {
    n = value.rawInteger();
  } else {
    Result<double> d = numberOf(value);
    if (!d) return d.error();
    if (std::isnan(*d)) return conversionError();
    const double rounded = roundHalfEven(*d);
    if (!std::isfinite(rounded) || rounded < double(low) || rounded > double(high))
      return makeError(ErrorCode::NumericOverflow);
    n = static_cast<qint64>(rounded);
  }
  if (n < low || n > high) return makeError(ErrorCode::NumericOverflow);
  return sixteenBit ? Value::integer(n) : Value::lng(n);
}

Result<Value> toText(const Field& field, const Value& value, const QString& table) {
  Result<QString> text = value.toText();
  if (!text) return text.error();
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
      return toInteger(value, -32768, 32767, true);
    case FieldType::Long:
      return toInteger(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), false);
    case FieldType::Single: {
      Result<double> d = numberOf(value);
      if (!d) return d.error();
      if (std::isnan(*d)) return conversionError();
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
      if (!(*d >= kMinDateSerial && *d <= kMaxDateSerial)) return makeError(ErrorCode::NumericOverflow);
      return Value::date(*d);
    }
  }
  return conversionError();
}

}  // namespace dao
