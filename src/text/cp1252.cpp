#include "text/cp1252.h"

#include <array>

namespace si::text {

namespace {

// Characters of bytes 0x80..0x9F; the five undefined bytes keep their C1 control.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char ByteOf(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

QByteArray ToWire(QStringView s) {
  QByteArray out;
  WriteWire(s, out);
  return out;
}

void WriteWire(QStringView s, QByteArray& out) {
  // One byte per character at most: written in place, cut to what was written.
  out.resize(s.size());
  char* data = out.data();
  // Records are nearly always ASCII: one pass without branches writes them and finds out.
  const char16_t* chars = s.utf16();
  char16_t seen = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    seen |= chars[i];
    data[i] = static_cast<char>(chars[i]);
  }
  if (seen < 0x80) return;
  qsizetype n = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c.unicode() < 0x80) {
      data[n++] = static_cast<char>(c.unicode());
    } else if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
      // One character outside the BMP: one "?" for the pair.
      data[n++] = '?';
      ++i;
    } else {
      data[n++] = c.isSurrogate() ? '?' : ByteOf(c.unicode());
    }
  }
  out.truncate(n);
}

QString FromWire(QByteArrayView bytes) {
  QString out(bytes.size(), Qt::Uninitialized);
  QChar* data = out.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    data[i] = (b >= 0x80 && b <= 0x9F) ? QChar(kHighControls[b - 0x80]) : QChar(b);
  }
  return out;
}

}  // namespace si::text
