#pragma once

#include <string>

// The decimal digits of a Double as the runtime sees them (rounded to a number of significant
// digits), and rounding done on those digits instead of on the binary value. Shared by the wire's
// number texts and the operator's display formats.
namespace si::text {

struct DecimalDigits {
  bool negative = false;
  // Significant digits without trailing zeros; "0" for zero.
  std::string digits;
  // Power of ten of the first digit: 123.4 has exponent 2, 0.05 has exponent -2.
  int exponent = 0;
};

// x (finite) rounded correctly from its binary value to `significant` digits (1..17);
// an exact binary tie goes to even, as printf does.
DecimalDigits ToDecimalDigits(double x, int significant);

enum class Tie { ToEven, AwayFromZero };

// x rounded to `decimals` places (0..15) on its decimal value as written with 15 significant digits;
// a tie is a remainder of exactly 5 in those digits. A value that already has no more places (in its
// shortest exact text) is returned unchanged, so large whole numbers keep every digit. A result of
// zero is +0. Non-finite x is returned unchanged.
double RoundDecimal(double x, int decimals, Tie tie);

}  // namespace si::text
