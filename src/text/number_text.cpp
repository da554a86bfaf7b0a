#include "text/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "text/decimal_digits.h"

namespace si::text {

namespace {

// Str's layout of a number with `significant` digits: fixed notation while the decimal exponent is in
// [-4, significant), otherwise d.dddE+xx with at least two exponent digits. Written to `out` (at least
// kNumberTextMax characters); returns the length.
int StrChars(double x, int significant, char* out) {
  if (!std::isfinite(x) || x == 0) {
    out[0] = ' ';
    out[1] = '0';
    return 2;
  }
  // A whole number of at most `significant` digits is its own digits (most counts and amounts).
  double limit = 1;
  for (int i = 0; i < significant; ++i) limit *= 10;
  const double magnitude = std::fabs(x);
  if (magnitude < limit && magnitude == std::floor(magnitude)) {
    out[0] = x < 0 ? '-' : ' ';
    const char* end = std::to_chars(out + 1, out + kNumberTextMax, static_cast<long long>(magnitude)).ptr;
    return static_cast<int>(end - out);
  }
  const DecimalDigits d = ToDecimalDigits(x, significant);
  std::string text = d.negative ? "-" : " ";
  const int n = static_cast<int>(d.digits.size());
  if (d.exponent < -4 || d.exponent >= significant) {
    text += d.digits[0];
    if (n > 1) {
      text += '.';
      text.append(d.digits, 1);
    }
    text += 'E';
    text += d.exponent < 0 ? '-' : '+';
    const std::string power = std::to_string(std::abs(d.exponent));
    if (power.size() < 2) text += '0';
    text += power;
  } else if (d.exponent < 0) {
    text += '.';
    text.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    text += d.digits;
  } else {
    const int whole = d.exponent + 1;
    if (n <= whole) {
      text += d.digits;
      text.append(static_cast<std::size_t>(whole - n), '0');
    } else {
      text.append(d.digits, 0, static_cast<std::size_t>(whole));
      text += '.';
      text.append(d.digits, static_cast<std::size_t>(whole));
    }
  }
  // At most a sign, 15 digits, a point and five exponent characters: it always fits.
  const int length = static_cast<int>(std::min<std::size_t>(text.size(), kNumberTextMax));
  std::copy_n(text.data(), length, out);
  return length;
}

QString StrText(double x, int significant) {
  char text[kNumberTextMax];
  return QString::fromLatin1(text, StrChars(x, significant, text));
}

bool IsSkipped(QChar c) {
  // Val drops blanks, tabs and line feeds wherever they stand.
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

bool IsDigit(QChar c) {
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Power of ten of the first significant digit of mantissa.fraction E exponent (the digits are not
// all zero); saturates far beyond the Double range.
long long DecimalMagnitude(const std::string& mantissa, const std::string& fraction,
                           const std::string& exponent, bool exponentNegative) {
  long long power = 0;
  for (char c : exponent) {
    power = power * 10 + (c - '0');
    if (power > 1000000) break;
  }
  if (exponentNegative) power = -power;
  const std::size_t firstWhole = mantissa.find_first_not_of('0');
  if (firstWhole != std::string::npos)
    return power + static_cast<long long>(mantissa.size() - firstWhole) - 1;
  const std::size_t firstFraction = fraction.find_first_not_of('0');
  return power - static_cast<long long>(firstFraction == std::string::npos ? 0 : firstFraction + 1);
}

struct ValReading {
  double value = 0;
  bool anyDigit = false;  // the mantissa had at least one digit
  bool whole = false;     // nothing but skipped characters follows the number
  bool finite = true;
};

// Reads s by Val's rules. The value is converted with from_chars, so it is the Double nearest to the
// decimal text.
ValReading ReadVal(QStringView s) {
  ValReading r;
  const qsizetype size = s.size();
  qsizetype i = 0;
  auto skip = [&] {
    while (i < size && IsSkipped(s[i])) ++i;
  };
  std::string mantissa;
  std::string fraction;
  std::string exponent;
  bool negative = false;
  bool exponentNegative = false;

  skip();
  if (i < size && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
    negative = s[i] == QLatin1Char('-');
    ++i;
  }
  for (skip(); i < size && IsDigit(s[i]); skip()) mantissa += static_cast<char>(s[i++].unicode());
  if (i < size && s[i] == QLatin1Char('.')) {
    ++i;
    for (skip(); i < size && IsDigit(s[i]); skip()) fraction += static_cast<char>(s[i++].unicode());
  }
  r.anyDigit = !mantissa.empty() || !fraction.empty();
  if (r.anyDigit && i < size) {
    const QChar e = s[i].toUpper();
    if (e == QLatin1Char('E') || e == QLatin1Char('D')) {
      // The exponent counts only when digits follow; otherwise reading stops before the letter.
      qsizetype j = i + 1;
      while (j < size && IsSkipped(s[j])) ++j;
      bool expNegative = false;
      if (j < size && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-'))) {
        expNegative = s[j] == QLatin1Char('-');
        ++j;
      }
      while (j < size && IsSkipped(s[j])) ++j;
      if (j < size && IsDigit(s[j])) {
        exponentNegative = expNegative;
        i = j;
        for (; i < size && IsDigit(s[i]); skip()) exponent += static_cast<char>(s[i++].unicode());
      }
    }
  }
  skip();
  r.whole = i == size;
  if (!r.anyDigit) return r;

  std::string text = mantissa.empty() ? std::string("0") : mantissa;
  if (!fraction.empty()) text += '.' + fraction;
  if (!exponent.empty()) text += (exponentNegative ? "e-" : "e") + exponent;
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Tiny magnitudes underflow to zero; huge ones are no Double at all: beyond every range.
    r.finite = DecimalMagnitude(mantissa, fraction, exponent, exponentNegative) < 0;
    value = r.finite ? 0 : std::numeric_limits<double>::infinity();
  }
  r.value = negative && value != 0 ? -value : value;
  return r;
}

}  // namespace

QString NumberText(double x) {
  return StrText(x, 15);
}

int WriteNumberText(double x, char* out) {
  return StrChars(x, 15, out);
}

QString SingleText(float x) {
  return StrText(static_cast<double>(x), 7);
}

QString NumberTextTrimmed(double x) {
  QString s = NumberText(x);
  if (s.startsWith(QLatin1Char(' '))) s.remove(0, 1);
  return s;
}

namespace {

// Writes `piece` at `out`; returns the end.
char* Put(std::string_view piece, char* out) {
  return std::copy(piece.begin(), piece.end(), out);
}

// The digits after a decimal point that are zeros at the end go, and the point when none is left.
std::string_view WithoutTrailingZeros(std::string_view digits) {
  if (digits.find('.') == std::string_view::npos) return digits;
  while (!digits.empty() && digits.back() == '0') digits.remove_suffix(1);
  if (!digits.empty() && digits.back() == '.') digits.remove_suffix(1);
  return digits;
}

}  // namespace

int FitNumberText(const char* text, int length, int width, char* out) {
  width = std::clamp(width, 0, kNumberTextMax);
  const std::string_view whole(text, static_cast<std::size_t>(std::clamp(length, 0, kNumberTextMax)));
  const auto written = [out](const char* end) { return static_cast<int>(end - out); };
  if (static_cast<int>(whole.size()) <= width) return written(Put(whole, out));
  const auto cut = [&] { return written(Put(whole.substr(0, static_cast<std::size_t>(width)), out)); };
  // The sign place: a blank or a minus.
  const std::string_view sign = whole.substr(0, whole[0] == ' ' || whole[0] == '-' ? 1 : 0);
  const std::string_view body = whole.substr(sign.size());
  const auto zero = [&] {
    return written(Put(
        sign == " " && width >= 2 ? std::string_view(" 0") : std::string_view("0").substr(0, width), out));
  };
  const int room = width - static_cast<int>(sign.size());

  const std::size_t e = body.find('E');
  if (e != std::string_view::npos) {
    const std::string_view exponent = body.substr(e);
    const int digits = room - static_cast<int>(exponent.size());
    if (digits < 1) return exponent.size() > 1 && exponent[1] == '-' ? zero() : cut();
    const std::string_view mantissa =
        body.substr(0, std::min<std::size_t>(e, static_cast<std::size_t>(digits)));
    return written(Put(exponent, Put(WithoutTrailingZeros(mantissa), Put(sign, out))));
  }
  const std::size_t point = std::min(body.find('.'), body.size());
  if (static_cast<int>(point) > room) return cut();
  const std::string_view kept = body.substr(0, static_cast<std::size_t>(room));
  if (kept.find_first_of("123456789") == std::string_view::npos) return zero();
  return written(Put(WithoutTrailingZeros(kept), Put(sign, out)));
}

QString FitNumberText(QStringView text, int width) {
  if (text.size() <= width) return text.toString();
  const std::string latin = text.toLatin1().toStdString();
  char out[kNumberTextMax];
  return QString::fromLatin1(out, FitNumberText(latin.data(), static_cast<int>(latin.size()), width, out));
}

QString NumberTextFitting(double x, int width) {
  char text[kNumberTextMax];
  const int length = WriteNumberText(x, text);
  const int from = text[0] == ' ' ? 1 : 0;
  char out[kNumberTextMax];
  return QString::fromLatin1(out, FitNumberText(text + from, length - from, width, out));
}

QString NumberTextField(double x, int width) {
  return NumberTextFitting(x, width).leftJustified(std::max(width, 0), QLatin1Char(' '));
}

double ParseNumber(QStringView s) {
  return ReadVal(s).value;
}

std::optional<double> ParseNumberStrict(QStringView s) {
  const ValReading r = ReadVal(s);
  if (!r.anyDigit || !r.whole || !r.finite) return std::nullopt;
  return r.value;
}

std::optional<std::int64_t> ParseWholeNumber(QStringView s, std::int64_t min, std::int64_t max) {
  const std::optional<double> x = ParseNumberStrict(s);
  if (!x || std::trunc(*x) != *x) return std::nullopt;
  // 2^63 is the first Double beyond int64; compare as Doubles only below it.
  constexpr double kLimit = 9223372036854775808.0;
  if (*x >= kLimit || *x < -kLimit) return std::nullopt;
  const auto n = static_cast<std::int64_t>(*x);
  if (n < min || n > max) return std::nullopt;
  return n;
}

double RoundHalfEven(double x, int decimals) {
  return RoundDecimal(x, decimals, Tie::ToEven);
}

namespace {

template <typename Int>
std::optional<Int> ToInteger(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  // nearbyint in the default rounding mode rounds ties to even, as CInt and CLng do.
  const double r = std::nearbyint(x);
  if (r < static_cast<double>(std::numeric_limits<Int>::min()) ||
      r > static_cast<double>(std::numeric_limits<Int>::max())) {
    return std::nullopt;
  }
  return static_cast<Int>(r);
}

}  // namespace

std::optional<std::int16_t> ToInt16(double x) {
  return ToInteger<std::int16_t>(x);
}

std::optional<std::int32_t> ToInt32(double x) {
  return ToInteger<std::int32_t>(x);
}

double SafeDivide(double numerator, double denominator) {
  if (denominator == 0) return 0.0;
  const double q = numerator / denominator;
  return std::isfinite(q) ? q : 0.0;
}

}  // namespace si::text
