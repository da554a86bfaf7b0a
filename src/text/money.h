#pragma once

#include <cstdint>

// Money as the books count it: to the cent. Amounts exact in cents are not exact in binary
// (868.30 - 734 is 134.29999999999995), so a test or a split of money takes its amounts to the cent
// first; every such place reads these, so one rule holds everywhere.
namespace si::text {

// Round(x, 2): x to the cent, ties to even on its decimal value (a zero is +0).
double Cents(double x);

// Comparisons of two money amounts, each taken to the cent.
inline bool MoneyEqual(double a, double b) {
  return Cents(a) == Cents(b);
}
inline bool MoneyLess(double a, double b) {
  return Cents(a) < Cents(b);
}
inline bool MoneyAtMost(double a, double b) {
  return Cents(a) <= Cents(b);
}

// One of `parts` equal shares of `total` in whole units, truncated toward zero, from the total taken
// to the cent (3813.9999999999995 over 2 is 1907). `parts` is above 0.
double WholeShare(double total, std::int64_t parts);

// What is left of `total` once `taken` is out, to the cent (381.40 - 190 is 191.40).
double CentsLeft(double total, double taken);

}  // namespace si::text
