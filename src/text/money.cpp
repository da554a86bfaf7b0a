#include "text/money.h"

#include <cmath>

#include "text/number_text.h"

namespace si::text {

namespace {

// Below this many cents a Double holds every cent exactly, and its 15 significant digits reach far
// below one: the binary rounding then agrees with the decimal one wherever no half cent is near.
constexpr double kFastCents = 1e11;
// How far from a half cent the scaled value must lie for that: well above the product's rounding and
// the 15-digit text's (both under 1e-3 cent at kFastCents).
constexpr double kClearOfHalf = 0.499;

}  // namespace

double Cents(double x) {
  const double scaled = x * 100;
  if (std::fabs(scaled) < kFastCents) {
    const double whole = std::nearbyint(scaled);
    // + 0.0 makes a negative zero +0, as the decimal rounding gives it.
    if (std::fabs(scaled - whole) < kClearOfHalf) return whole / 100 + 0.0;
  }
  return RoundHalfEven(x, 2);
}

double WholeShare(double total, std::int64_t parts) {
  return std::trunc(Cents(total) / static_cast<double>(parts)) + 0.0;
}

double CentsLeft(double total, double taken) {
  return Cents(total - taken);
}

}  // namespace si::text
