#include "text/decimal_digits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace si::text {

DecimalDigits ToDecimalDigits(double x, int significant) {
  DecimalDigits out;
  if (x == 0) {
    out.digits.push_back('0');
    return out;
  }
  out.negative = std::signbit(x);
  // to_chars is locale-independent (printf would follow LC_NUMERIC, which Qt sets from the user).
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x),
                                    std::chars_format::scientific, significant - 1);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  const std::string_view mantissa = text.substr(0, e);
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  for (char c : mantissa) {
    if (c != '.') out.digits.push_back(c);
  }
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  out.exponent = exponent;
  return out;
}

namespace {

double FromDigits(bool negative, const std::string& digits, int exponentOfLast) {
  std::string text = digits;
  text += 'e';
  text += std::to_string(exponentOfLast);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value == 0) return 0.0;
  return negative ? -value : value;
}

// Decimal places of the shortest text that reads back as x (0.30000000000000004 has 17).
int ShortestDecimals(double x) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  const std::size_t point = text.find('.');
  const int fractionDigits =
      point == std::string_view::npos || point > e ? 0 : static_cast<int>(e - point - 1);
  return std::max(0, fractionDigits - exponent);
}

}  // namespace

double RoundDecimal(double x, int decimals, Tie tie) {
  if (!std::isfinite(x) || x == 0) return x == 0 ? 0.0 : x;
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  // Most values are far from a tie at the place: their nearest whole number of units is the answer, and
  // the quotient by a power of ten is the Double nearest to it, without any text. The 15 digits and the
  // product x * scale both lie within 1e-14 of the units' magnitude of x, so a remainder that stays that
  // far off the half rounds as the 15-digit text does; below 4e13 units that text holds a digit beyond
  // the place, and a value with no more places comes back unchanged, as below.
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const double scale = kPowersOfTen[decimals];
  const double units = std::fabs(x * scale);
  if (units < 4e13) {
    const double whole = std::nearbyint(units);
    if (std::fabs(units - whole) < 0.5 - 1e-14 * units)
      return whole == 0 ? 0.0 : std::copysign(whole / scale, x);
  }
  // Exactly representable at this many places already (large whole numbers, 1.5, ...): unchanged.
  if (ShortestDecimals(x) <= decimals) return x;
  const DecimalDigits d = ToDecimalDigits(x, 15);
  const int size = static_cast<int>(d.digits.size());
  // Digits whose place value is at least 10^-decimals are kept.
  const int keep = d.exponent + 1 + decimals;
  // Nothing beyond the place within 15 digits: the value as written (0.1 + 0.2 is 0.3).
  if (keep >= size) return FromDigits(d.negative, d.digits, d.exponent - size + 1);
  if (keep < 0) return 0.0;

  std::string kept = d.digits.substr(0, static_cast<std::size_t>(keep));
  const std::string_view rest = std::string_view(d.digits).substr(static_cast<std::size_t>(keep));
  // rest is non-empty and has no trailing zeros, so "5" alone is an exact tie.
  bool up;
  if (rest[0] != '5') {
    up = rest[0] > '5';
  } else if (rest.size() > 1) {
    up = true;
  } else if (tie == Tie::AwayFromZero) {
    up = true;
  } else {
    const int lastKept = kept.empty() ? 0 : kept.back() - '0';
    up = lastKept % 2 != 0;
  }
  if (kept.empty()) kept.push_back('0');
  if (up) {
    std::size_t i = kept.size();
    while (i > 0) {
      --i;
      if (kept[i] == '9') {
        kept[i] = '0';
        if (i == 0) kept.insert(kept.begin(), '1');
      } else {
        ++kept[i];
        break;
      }
    }
  }
  return FromDigits(d.negative, kept, -decimals);
}

}  // namespace si::text
