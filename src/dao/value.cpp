#include "dao/value.h"

#include <cmath>
#include <limits>

#include "dao/value_view.h"
#include "text/number_text.h"

namespace dao {

Value Value::integer(qint64 number) {
  Value v;
  v.kind_ = ValueKind::Integer;
  v.integer_ = number;
  return v;
}

Value Value::lng(qint64 number) {
  Value v;
  v.kind_ = ValueKind::Long;
  v.integer_ = number;
  return v;
}

Value Value::single(double number) {
  Value v;
  v.kind_ = ValueKind::Single;
  // Finite values within the float range are rounded through float, so 0.1 is held as
  // 0.100000001490116119384765625. Infinities, NaN and values beyond the float range are kept as
  // given.
  v.real_ = std::isfinite(number) && std::fabs(number) <= std::numeric_limits<float>::max()
                ? static_cast<double>(static_cast<float>(number))
                : number;
  return v;
}

Value Value::date(double serial) {
  Value v;
  v.kind_ = ValueKind::Date;
  v.real_ = serial;
  return v;
}

Result<double> Value::toDouble() const {
  switch (kind_) {
    case ValueKind::Null:
      return makeError(ErrorCode::InvalidUseOfNull);
    case ValueKind::Integer:
    case ValueKind::Long:
      return static_cast<double>(integer_);
    case ValueKind::Single:
    case ValueKind::Double:
    case ValueKind::Date:
      return real_;
    case ValueKind::Text:
      if (auto parsed = parseWholeNumber(text_)) return *parsed;
      // Only text that is a number as a whole converts: "12" gives 12, while "12abc" and "1,5"
      // fail.
      return makeError(ErrorCode::DataTypeConversion, 13, QStringLiteral("Type mismatch"));
  }
  return makeError(ErrorCode::DataTypeConversion, 13, QStringLiteral("Type mismatch"));
}

Result<qint32> Value::toLong() const {
  if (kind_ == ValueKind::Integer || kind_ == ValueKind::Long) {
    // Integer kinds are range-checked against 32 bits directly, without going through double.
    if (integer_ < std::numeric_limits<qint32>::min() || integer_ > std::numeric_limits<qint32>::max())
      return makeError(ErrorCode::NumericOverflow);
    return static_cast<qint32>(integer_);
  }
  Result<double> d = toDouble();
  if (!d) return d.error();
  // Real and text values round through ToInt32; an empty result becomes NumericOverflow.
  const std::optional<std::int32_t> rounded = si::text::ToInt32(*d);
  if (!rounded) return makeError(ErrorCode::NumericOverflow);
  return *rounded;
}

Result<QString> Value::toText() const {
  switch (kind_) {
    case ValueKind::Null:
      return makeError(ErrorCode::InvalidUseOfNull);
    case ValueKind::Text:
      return text_;
    case ValueKind::Integer:
    case ValueKind::Long:
      return QString::number(integer_);
    case ValueKind::Single:
      // Seven significant digits hide the float rounding: Value::single(0.1) gives "0.1" rather
      // than "0.100000001490116".
      return numberText(real_, 7);
    case ValueKind::Double:
    case ValueKind::Date:
      return numberText(real_, 15);
  }
  return makeError(ErrorCode::InvalidUseOfNull);
}

// A Null takes the fallback without an error being built: reports read many empty fields per row.
double Value::toDoubleOr(double fallback) const {
  return ValueView(*this).toDoubleOr(fallback);
}

qint32 Value::toLongOr(qint32 fallback) const {
  if (kind_ == ValueKind::Null) return fallback;
  Result<qint32> r = toLong();
  // Both Null and a failed conversion, such as the text "abc" or the number 1e10, give the
  // fallback.
  return r ? *r : fallback;
}

QString Value::toTextOr(const QString& fallback) const {
  if (kind_ == ValueKind::Null) return fallback;
  Result<QString> r = toText();
  return r ? *r : fallback;
}

bool operator==(const Value& a, const Value& b) {
  // Kinds must match first, so Value::lng(1) differs from Value::dbl(1), and Integer 1 differs
  // from Long 1.
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case ValueKind::Null:
      return true;
    case ValueKind::Text:
      return a.text_ == b.text_;
    case ValueKind::Integer:
    case ValueKind::Long:
      return a.integer_ == b.integer_;
    default:
      // Real kinds compare with ==, so a NaN payload never equals anything, not even itself.
      return a.real_ == b.real_;
  }
}

std::optional<double> parseWholeNumber(QStringView text) {
  const QStringView t = text.trimmed();
  qsizetype i = 0;
  const qsizetype n = t.size();
  if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
  qsizetype digits = 0;
  while (i < n && t[i].isDigit() && t[i].unicode() < 128) ++i, ++digits;
  if (i < n && t[i] == u'.') {
    ++i;
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < n && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    qsizetype expDigits = 0;
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  bool ok = false;
  const double value = t.toDouble(&ok);  // QString::toDouble is locale-independent ("C")
  // Text that overflows, such as "1e999", is refused rather than becoming infinity.
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

QString numberText(double x, int digits) {
  // Whole numbers below 1e15 in magnitude print through qint64, so they never take exponent form:
  // 1e14 gives "100000000000000". 1e15 falls through to the 'g' format and gives "1e+15".
  if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 1e15)
    return QString::number(static_cast<qint64>(x));
  return QString::number(x, 'g', digits);
}

}  // namespace dao
