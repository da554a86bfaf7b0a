#pragma once

#include <QString>

#include <optional>

#include "dao/value.h"

namespace si::ar {

// A fixed-width request record of the AR commands; positions are 1-based, fields 20 characters wide
// unless given.
class RequestRecord {
 public:
  explicit RequestRecord(QString text) : text_(std::move(text)) {}

  // The field as it stands (blanks kept).
  QString raw(int position, int width = 20) const;
  // The field without its leading and trailing blanks.
  QString text(int position, int width = 20) const;
  // A key text as the AR tables store and select it: trimmed, one blank when nothing is left.
  QString key(int position, int width = 20) const;
  // A text for a text column: trimmed, one blank when nothing is left (a text column refuses "").
  dao::Value stored(int position, int width = 20) const;
  // The leading-number reading: blanks skipped, "." the decimal point, no number = 0.
  double number(int position, int width = 20) const;
  // A money amount as the request gives it: the leading-number reading taken to the cent (half to
  // even), once, so that every row, log and test of the request holds the same value.
  double amount(int position, int width = 20) const;
  // A number that must be the whole field (numeric keys): nullopt for "1 Or 1=1", letters or nothing.
  std::optional<double> strictNumber(int position, int width = 20) const;
  // An invoice's confirmation number as a request names it: a whole number 0..2^24 (every such number
  // is exact in the card's Single column) that is the whole field. nullopt for anything else
  // ("5.00000001", "1e300", "-5"), which names no invoice.
  std::optional<double> confirmNumber(int position, int width = 20) const;
  // A day number field as a date value (a date beyond the engine's range fails at its column).
  dao::Value date(int position, int width = 20) const;
  // The trimmed text handed to a number column, which converts it or refuses it.
  dao::Value columnText(int position, int width = 20) const;

  const QString& whole() const { return text_; }

 private:
  QString text_;
};

}  // namespace si::ar
