/*
 * Renders doubles in the operator's display forms (grouped amounts with comma decimals and
 * bracketed negatives, whole counts, plain amounts) and reads grouped amounts back. Each formatter
 * first rounds the magnitude half away from zero with RoundDecimal. It then prints with to_chars
 * in fixed notation, so the C locale has no effect, and applies the sign only after rounding.
 * Non-finite input shows as zero.
 */
#include "text/display_format.h"

#include <charconv>
#include <cmath>
#include <string>

#include "text/decimal_digits.h"

namespace si::text {

namespace {

// |x| rounded half away from zero to `decimals` places, "." as the decimal point, no grouping.
std::string FixedText(double magnitude, int decimals) {
  // 400 characters hold the fixed form of any finite double (up to 309 whole digits) plus the two
  // decimals used here.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

QString GroupThousands(const std::string& whole) {
  QString out;
  const int n = static_cast<int>(whole.size());
  for (int i = 0; i < n; ++i) {
    // A dot goes before each group of three counted from the right: "1234567" becomes "1.234.567".
    if (i > 0 && (n - i) % 3 == 0) out += QLatin1Char('.');
    out += QLatin1Char(whole[static_cast<std::size_t>(i)]);
  }
  return out;
}

}  // namespace

QString AmountText(double x) {
  if (!std::isfinite(x)) x = 0;
  // Rounding on the decimal value first means to_chars only writes digits: 1.005 shows as "1,01",
  // though its binary value lies just below 1.005.
  const double rounded = RoundDecimal(std::fabs(x), 2, Tie::AwayFromZero);
  const std::string fixed = FixedText(rounded, 2);
  const std::size_t point = fixed.find('.');
  // The fixed text always has a point: "1234.50" becomes "1.234" + "," + "50".
  QString text = GroupThousands(fixed.substr(0, point)) + QLatin1Char(',') +
                 QString::fromLatin1(fixed.substr(point + 1));
  // The negative section applies only when something other than zero is shown.
  if (x < 0 && rounded != 0) text = QLatin1Char('(') + text + QLatin1Char(')');
  return text;
}

QString CountText(double x) {
  if (!std::isfinite(x)) x = 0;
  const double rounded = RoundDecimal(std::fabs(x), 0, Tie::AwayFromZero);
  QString text = QString::fromLatin1(FixedText(rounded, 0));
  if (x < 0 && rounded != 0) text = QLatin1Char('(') + text + QLatin1Char(')');
  return text;
}

std::optional<double> AmountValue(const QString& text) {
  QString t = text.trimmed();
  bool negative = false;
  // Brackets are checked before a leading "-"; a sign inside the brackets fails the digit check
  // below.
  if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
    negative = true;
    t = t.mid(1, t.size() - 2).trimmed();
  } else if (t.startsWith(QLatin1Char('-'))) {
    negative = true;
    t = t.mid(1);
  }
  if (t.isEmpty()) return std::nullopt;
  // Every "." is taken as a grouping mark and removed, wherever it stands.
  t.remove(QLatin1Char('.'));
  if (t.count(QLatin1Char(',')) > 1) return std::nullopt;
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  // Only digits and the one decimal point may remain; an inner sign or blank makes the text no
  // number.
  for (const QChar c : t) {
    if (!c.isDigit() && c != QLatin1Char('.')) return std::nullopt;
  }
  bool ok = false;
  const double value = t.toDouble(&ok);
  if (!ok) return std::nullopt;
  return negative ? -value : value;
}

QString PlainAmountText(double x) {
  if (!std::isfinite(x)) x = 0;
  const double rounded = RoundDecimal(std::fabs(x), 2, Tie::AwayFromZero);
  std::string fixed = FixedText(rounded, 2);
  while (fixed.back() == '0') fixed.pop_back();
  if (fixed.back() == '.') fixed.pop_back();
  QString text = QString::fromLatin1(fixed).replace(QLatin1Char('.'), QLatin1Char(','));
  // The minus appears only when a non-zero value is shown.
  if (x < 0 && rounded != 0) text.prepend(QLatin1Char('-'));
  return text;
}

}  // namespace si::text
