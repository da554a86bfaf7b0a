#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// The number forms of the wire and of stored text, as the runtime's Str and Val make and read them.
namespace si::text {

// Str(x) of a Double: printf "%.15G"-like significant digits, one leading blank unless negative, no
// zero before the decimal point, exponent form "1E+15" / "1E-05" when Str would use it.
// Examples: 5 -> " 5", -0.5 -> "-.5", 0.0001 -> " .0001", 0.00001 -> " 1E-05", 1e15 -> " 1E+15",
// 1/86400 -> " 1.15740740740741E-05". Non-finite values, which callers guard against, give " 0".
QString NumberText(double x);

// NumberText written to `out`, which holds at least kNumberTextMax characters; returns its length. For
// records that append many numbers.
inline constexpr int kNumberTextMax = 32;
int WriteNumberText(double x, char* out);

// Str of a Single: the same with 7 significant digits.
QString SingleText(float x);

// NumberText without its leading blank (for fields that carry the number's own text).
QString NumberTextTrimmed(double x);

// A number's text (as NumberText, NumberTextTrimmed or SingleText write it) for a reply field of `width`
// characters, never longer: the text itself when it fits. A wider one keeps as many significant digits
// as fit, cut as the field would cut them, and its exponent ("-2.77555756156289E-17" in 20 characters:
// "-2.7755575615628E-17"); one that shows no digit but zeros in the field, or whose exponent leaves no
// room for a digit while it is negative, is 0 (with its sign place when the text had one and there is
// room: " 0"); one whose whole part or positive exponent does not fit is cut to the width, so a too
// large number keeps the field's cut. Never padded.
QString FitNumberText(QStringView text, int width);
// The same for a text of `length` (at most kNumberTextMax) characters, written to `out` (at least
// kNumberTextMax characters); returns the length written.
int FitNumberText(const char* text, int length, int width, char* out);
// NumberTextTrimmed(x) fitted to a field of `width` characters.
QString NumberTextFitting(double x, int width);
// The same as the whole field: blank-padded on the right to exactly `width` characters.
QString NumberTextField(double x, int width);

// Val(s): blanks, tabs and line feeds are skipped anywhere (also between digits), "." is the decimal
// point, an optional sign and exponent ("E"/"D", counted only when digits follow) are read; reading
// stops at the first other character; no number = 0. A number beyond the Double range is out of range,
// never 0: it reads as the infinity of its sign, which ToInt16/ToInt32 and every column refuse; a
// caller that would turn it into something finite (a divisor, a "nothing left" test) checks
// std::isfinite first. One too small for a Double reads as 0. Hex/octal prefixes ("&H") are not part
// of the wire and read as 0.
double ParseNumber(QStringView s);

// A number that must be the whole field (after trimming blanks): nullopt when anything else is there,
// the text has no digit, or the number is beyond the Double range. Inner blanks are skipped as by
// Val. For keys and counts that the wire must not smuggle text into.
std::optional<double> ParseNumberStrict(QStringView s);

// A whole number in [min, max] that must be the whole trimmed field ("12.0" and "1E3" are whole);
// nullopt otherwise.
std::optional<std::int64_t> ParseWholeNumber(QStringView s, std::int64_t min, std::int64_t max);

// Round(x, decimals) with ties to even on the decimal value as written with 15 significant digits
// (0.125 -> 0.12, 0.875 -> 0.88, 10.126 -> 10.13, 2.5 -> 2 and -2.5 -> -2 with 0 decimals,
// 0.1 + 0.2 -> 0.3). decimals outside 0..15 are taken as the nearer end.
double RoundHalfEven(double x, int decimals);

// CInt/CLng-style conversion of a Double: ties to even; nullopt when the result does not fit.
std::optional<std::int16_t> ToInt16(double x);
std::optional<std::int32_t> ToInt32(double x);

// Division used by money arithmetic: a zero divisor, or a quotient beyond the Double range, gives 0;
// never NaN or infinity.
double SafeDivide(double numerator, double denominator);

}  // namespace si::text
