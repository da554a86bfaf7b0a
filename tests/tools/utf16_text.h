#pragma once

#include <QByteArray>

namespace si::tools::testing {

// A text of one-byte characters as a file saved in UTF-16 holds it: two bytes a character, the low
// byte first or last, led by the byte-order mark when `marked`.
inline QByteArray Utf16(const QByteArray& text, bool lowFirst, bool marked) {
  QByteArray out;
  if (marked) out += lowFirst ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : text) {
    out += lowFirst ? c : '\0';
    out += lowFirst ? '\0' : c;
  }
  return out;
}

}  // namespace si::tools::testing
