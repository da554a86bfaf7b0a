#pragma once

#include <QChar>

namespace dao::internal {

// Text comparison in queries ignores the case of ASCII letters only, as the columns' NOCASE collation
// does: "=", LIKE and InStr agree on which texts match ("É" and "é" differ in all of them).
constexpr char16_t foldAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}
constexpr char16_t upperAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}
inline char16_t foldAscii(QChar c) {
  return foldAscii(c.unicode());
}

}  // namespace dao::internal
