/*
 * Reads fields of a fixed-width request text. Each reader starts from raw, which cuts the field
 * out of the whole text at the 1-based position and width. The other readers trim, parse or wrap
 * that cut, so they all read the same characters.
 */
#include "ar/request_record.h"

#include "ar/ar_tables.h"
#include "text/fixed_width.h"
#include "text/money.h"
#include "text/number_text.h"

namespace si::ar {

QString RequestRecord::raw(int position, int width) const {
  return si::text::Mid(text_, position, width);
}

QString RequestRecord::text(int position, int width) const {
  return si::text::Trim(raw(position, width));
}

QString RequestRecord::key(int position, int width) const {
  return KeyText(dao::Value::text(raw(position, width)));
}

dao::Value RequestRecord::stored(int position, int width) const {
  return dao::Value::text(key(position, width));
}

double RequestRecord::number(int position, int width) const {
  return si::text::ParseNumber(raw(position, width));
}

// Rounds once, on the lenient reading, so a blank or non-numeric field gives an amount of 0.
double RequestRecord::amount(int position, int width) const {
  return si::text::Cents(number(position, width));
}

std::optional<double> RequestRecord::strictNumber(int position, int width) const {
  return si::text::ParseNumberStrict(raw(position, width));
}

std::optional<double> RequestRecord::confirmNumber(int position, int width) const {
  // 2^24, passed with 0 as the inclusive range ParseWholeNumber accepts.
  constexpr std::int64_t kLargest = 16777216;
  const std::optional<std::int64_t> number = si::text::ParseWholeNumber(raw(position, width), 0, kLargest);
  // Anything the whole-number parse refuses, or any number outside 0..2^24, ends here.
  if (!number) return std::nullopt;
  return static_cast<double>(*number);
}

// Built on the lenient reading, so a blank field gives day number 0 rather than failing.
dao::Value RequestRecord::date(int position, int width) const {
  return dao::Value::date(number(position, width));
}

dao::Value RequestRecord::columnText(int position, int width) const {
  return dao::Value::text(text(position, width));
}

}  // namespace si::ar
