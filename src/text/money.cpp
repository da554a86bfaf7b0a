/*
 * Rounds money to the cent through RoundHalfEven, so every test and split uses one rule.
 */
#include "text/money.h"

#include <cmath>

#include "text/number_text.h"

namespace si::text {

double Cents(double x) {
  return RoundHalfEven(x, 2);
}

double WholeShare(double total, std::int64_t parts) {
  // Adding 0.0 turns the -0 from a small negative quotient into +0.
  return std::trunc(Cents(total) / static_cast<double>(parts)) + 0.0;
}

double CentsLeft(double total, double taken) {
  return Cents(total - taken);
}

}  // namespace si::text
