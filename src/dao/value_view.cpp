/*
 * Implements ValueView's out-of-line conversions. Text is read straight from the viewed string,
 * and numeric kinds are rebuilt as a Value with toValue, so they share Value's formatting and
 * fallback rules.
 */
#include "dao/value_view.h"

namespace dao {

double ValueView::textToDoubleOr(double fallback) const {
  return parseWholeNumber(text_).value_or(fallback);
}

QString ValueView::toTextOr(const QString& fallback) const {
  if (kind_ == ValueKind::Null) return fallback;
  if (kind_ == ValueKind::Text) return text_.toString();
  return toValue().toTextOr(fallback);
}

QStringView ValueView::textOr(QString& scratch, QStringView fallback) const {
  if (kind_ == ValueKind::Null) return fallback;
  if (kind_ == ValueKind::Text) return text_;
  // For numbers, the text is built in the caller's scratch string and the returned view points
  // into it. The view stays valid only while scratch is left unchanged.
  scratch = toTextOr();
  return scratch;
}

Value ValueView::toValue() const {
  switch (kind_) {
    case ValueKind::Null:
      return Value();
    case ValueKind::Text:
      return Value::text(text_.toString());
    case ValueKind::Integer:
      return Value::integer(integer_);
    case ValueKind::Long:
      return Value::lng(integer_);
    case ValueKind::Single:
      return Value::single(real_);
    case ValueKind::Double:
      return Value::dbl(real_);
    case ValueKind::Date:
      return Value::date(real_);
  }
  return Value();
}

}  // namespace dao
