/*
 * Normalises GL code texts: right-aligned to a width of 8 for storage, and ASCII letters
 * upper-cased for comparison.
 */
#include "gl/gl_codes.h"

#include "text/fixed_width.h"

namespace si::gl {

QString RightAligned8(const QString& code) {
  return (QString(8, QLatin1Char(' ')) + text::Trim(code)).right(8);
}

QString CompareKey(const QString& text) {
  QString key = text;
  for (QChar& c : key) {
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
  }
  return key;
}

}  // namespace si::gl
