#pragma once

#include <QString>

#include <optional>

// Numbers as the operator sees them: the regional settings the server forces at start
// ("," decimal, "." thousands, day-first dates), fixed in code.
namespace si::text {

// AmountFormat "##,0.00;(##,0.00)": 1234.5 -> "1.234,50", -1234.5 -> "(1.234,50)", 0 -> "0,00".
// Rounds half away from zero to 2 decimals on the decimal value (15 significant digits), as the
// runtime's Format does; a negative value that rounds to zero shows as "0,00".
QString AmountText(double x);

// CountFormat "##0;(##0)": whole number (half away from zero) without thousands separator; -3 -> "(3)".
QString CountText(double x);

// A displayed amount read back under the same settings: "." groups thousands, "," is the decimal
// separator, parentheses or a leading "-" mean negative ("(1.234,50)" -> -1234.5). nullopt for a blank
// text or one that is not a number.
std::optional<double> AmountValue(const QString& text);

// A number as the operator copies it: no grouping, "," before the decimals, no trailing zero decimals,
// "-" for a negative value; shown to 2 decimals at most (-1234.5 -> "-1234,5", 12000 -> "12000").
QString PlainAmountText(double x);

}  // namespace si::text
