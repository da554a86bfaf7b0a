#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

#include "dao/result.h"

namespace dao {

enum class ValueKind { Null, Text, Integer, Long, Single, Double, Date };

// A field value or a bound parameter: Null, text, or a number of one of the engine's kinds. A
// default-constructed Value is Null, and Null is neither 0 nor "".
//   Integer: 16-bit, Long: 32-bit (both held as 64-bit until a field checks the range),
//   Single: held as (double)(float)x, Double: IEEE double,
//   Date: day serial, days since 1899-12-30 with the time of day as fraction.
// The strict accessors fail on Null (Invalid use of Null); the ...Or accessors return the fallback for
// Null and for values that do not convert.
class Value {
 public:
  Value() = default;
  Value(const QString& text) : kind_(ValueKind::Text), text_(text) {}
  Value(int number) : kind_(ValueKind::Long), integer_(number) {}
  Value(qint64 number) : kind_(ValueKind::Long), integer_(number) {}
  Value(double number) : kind_(ValueKind::Double), real_(number) {}
  Value(bool) = delete;

  static Value null() { return Value(); }
  static Value text(const QString& text) { return Value(text); }
  static Value integer(qint64 number);
  static Value lng(qint64 number);
  static Value single(double number);  // rounds to float precision
  static Value dbl(double number) {
    Value v;
    v.kind_ = ValueKind::Double;
    v.real_ = number;
    return v;
  }
  static Value date(double serial);

  ValueKind kind() const { return kind_; }
  bool isNull() const { return kind_ == ValueKind::Null; }
  bool isText() const { return kind_ == ValueKind::Text; }
  bool isNumber() const { return !isNull() && !isText(); }

  // Numbers as they are; text only when the whole text (blanks trimmed) is a number with "." as the
  // decimal point. Text that is no number fails with Type mismatch.
  Result<double> toDouble() const;
  // toDouble() rounded half to even into the 32-bit range; out of range fails with Overflow.
  Result<qint32> toLong() const;
  // Text as it is; a number as its shortest text (15 significant digits, Single 7).
  Result<QString> toText() const;

  double toDoubleOr(double fallback = 0) const;
  qint32 toLongOr(qint32 fallback = 0) const;
  QString toTextOr(const QString& fallback = {}) const;

  // The raw payload, without conversion: valid for Integer/Long, resp. Single/Double/Date, resp. Text.
  qint64 rawInteger() const { return integer_; }
  double rawReal() const { return real_; }
  const QString& rawText() const { return text_; }

  // Same kind and payload; Null equals Null.
  friend bool operator==(const Value& a, const Value& b);

 private:
  ValueKind kind_ = ValueKind::Null;
  qint64 integer_ = 0;
  double real_ = 0;
  QString text_;
};

// Parses text that as a whole is a number: blanks trimmed, optional sign, digits with an optional "."
// fraction and optional exponent. No locale, no thousands separators, nothing after the number.
std::optional<double> parseWholeNumber(QStringView text);

// The text a number converts to: integers in full, others with up to `digits` significant digits.
QString numberText(double x, int digits = 15);

}  // namespace dao
