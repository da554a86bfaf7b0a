/*
 * Works on fixed-width fields: a 1-based Mid that clips instead of failing, padding to an exact
 * width on either side, and trimming of U+0020 only. Each function returns a new QString except
 * TrimmedView, which returns a view into the caller's string and must not outlive it.
 */
#include "text/fixed_width.h"

#include <algorithm>

namespace si::text {

QString Mid(QStringView s, int start, int length) {
  const qsizetype from = start < 1 ? 0 : qsizetype(start) - 1;
  // A start beyond the end gives an empty string: Mid("ABC", 5, 2) is "", while Mid("ABC", 2, 5)
  // is "BC".
  if (from >= s.size() || length == 0) return QString();
  const qsizetype available = s.size() - from;
  const qsizetype take = length < 0 ? available : std::min<qsizetype>(length, available);
  return s.mid(from, take).toString();
}

QString PadRight(QStringView s, int width) {
  if (width <= 0) return QString();
  // A text that is too long keeps its leftmost width characters.
  if (s.size() >= width) return s.left(width).toString();
  QString out(width, QLatin1Char(' '));
  // s is copied over the start of an all-blank string, so the blanks stay on the right.
  std::copy(s.begin(), s.end(), out.begin());
  return out;
}

QString PadLeft(QStringView s, int width) {
  if (width <= 0) return QString();
  // A text that is too long keeps its rightmost characters: PadLeft("12345", 3) is "345".
  if (s.size() >= width) return s.right(width).toString();
  QString out(width - s.size(), QLatin1Char(' '));
  out.append(s);
  return out;
}

QString TrimLeft(QStringView s) {
  qsizetype from = 0;
  while (from < s.size() && s[from] == QLatin1Char(' ')) ++from;
  return s.mid(from).toString();
}

QString TrimRight(QStringView s) {
  qsizetype to = s.size();
  while (to > 0 && s[to - 1] == QLatin1Char(' ')) --to;
  return s.left(to).toString();
}

QString Trim(QStringView s) {
  return TrimmedView(s).toString();
}

QStringView TrimmedView(QStringView s) {
  qsizetype from = 0;
  qsizetype to = s.size();
  while (from < to && s[from] == QLatin1Char(' ')) ++from;
  while (to > from && s[to - 1] == QLatin1Char(' ')) --to;
  return s.mid(from, to - from);
}

}  // namespace si::text
