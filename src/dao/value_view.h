#pragma once

#include <QString>
#include <QStringView>

#include "dao/value.h"

namespace dao {

// A value read in place, without a copy of its text: what a report reads per field and row. The text
// stays valid as long as what it was read from (the recordset's current row until the next move or
// close, a RowBlock until it changes). Conversions follow Value's ...Or accessors.
class ValueView {
 public:
  ValueView() = default;
  ValueView(const Value& v)  // NOLINT: a view of any value
      : kind_(v.kind()), integer_(v.rawInteger()), real_(v.rawReal()), text_(v.rawText()) {}
  static ValueView text(QStringView text) {
    ValueView v;
    v.kind_ = ValueKind::Text;
    v.text_ = text;
    return v;
  }
  // A number of an integer kind (Integer, Long) or a real kind (Single, Double, Date), as held.
  static ValueView number(ValueKind kind, qint64 integer, double real) {
    ValueView v;
    v.kind_ = kind;
    v.integer_ = integer;
    v.real_ = real;
    return v;
  }

  ValueKind kind() const { return kind_; }
  bool isNull() const { return kind_ == ValueKind::Null; }
  bool isText() const { return kind_ == ValueKind::Text; }
  qint64 rawInteger() const { return integer_; }
  double rawReal() const { return real_; }
  // The text of a Text value; empty for the other kinds.
  QStringView rawText() const { return text_; }

  double toDoubleOr(double fallback = 0) const {
    if (kind_ == ValueKind::Text) return textToDoubleOr(fallback);
    if (kind_ == ValueKind::Null) return fallback;
    return kind_ == ValueKind::Integer || kind_ == ValueKind::Long ? static_cast<double>(integer_) : real_;
  }
  QString toTextOr(const QString& fallback = {}) const;
  // The text as it is, or a number's shortest text made in `scratch`; `fallback` for Null.
  QStringView textOr(QString& scratch, QStringView fallback = {}) const;
  Value toValue() const;

 private:
  double textToDoubleOr(double fallback) const;

  ValueKind kind_ = ValueKind::Null;
  qint64 integer_ = 0;
  double real_ = 0;
  QStringView text_;
};

}  // namespace dao
