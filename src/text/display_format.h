#pragma once

#include <QString>

// Numbers as the operator sees them: the regional settings the server forces at start
// ("," decimal, "." thousands, day-first dates), fixed in code.
namespace si::text {

// AmountFormat "##,0.00;(##,0.00)": 1234.5 -> "1.234,50", -1234.5 -> "(1.234,50)", 0 -> "0,00".
// Rounds half away from zero to 2 decimals on the decimal value (15 significant digits), as the
// runtime's Format does; a negative value that rounds to zero shows as "0,00".
QString AmountText(double x);

// CountFormat "##0;(##0)": whole number (half away from zero) without thousands separator; -3 -> "(3)".
QString CountText(double x);

}  // namespace si::text
