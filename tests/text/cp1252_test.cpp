/*
 * Tests the conversion between wire bytes and QString. Every byte must survive FromWire then
 * ToWire. The 0x80–0x9F range must map to the listed characters, with the bytes the table keeps as
 * same-numbered controls passing through. Any character without a byte must become a single '?'.
 */
#include "text/cp1252.h"

#include <gtest/gtest.h>

namespace si::text {
namespace {

TEST(Cp1252, EveryByteRoundTrips) {
  QByteArray all;
  // All 256 byte values, so a lossless round trip needs one distinct character per byte.
  for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
  const QString text = FromWire(all);
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(ToWire(text), all);
}

TEST(Cp1252, MapsTheHighControlRange) {
  struct Case {
    unsigned char byte;
    char16_t character;
  };
  const Case cases[] = {
      {0x80, u'\u20AC'}, {0x81, u'\u0081'}, {0x82, u'\u201A'}, {0x83, u'\u0192'}, {0x84, u'\u201E'},
      {0x85, u'\u2026'}, {0x86, u'\u2020'}, {0x87, u'\u2021'}, {0x88, u'\u02C6'}, {0x89, u'\u2030'},
      {0x8A, u'\u0160'}, {0x8B, u'\u2039'}, {0x8C, u'\u0152'}, {0x8D, u'\u008D'}, {0x8E, u'\u017D'},
      {0x8F, u'\u008F'}, {0x90, u'\u0090'}, {0x91, u'\u2018'}, {0x92, u'\u2019'}, {0x93, u'\u201C'},
      {0x94, u'\u201D'}, {0x95, u'\u2022'}, {0x96, u'\u2013'}, {0x97, u'\u2014'}, {0x98, u'\u02DC'},
      {0x99, u'\u2122'}, {0x9A, u'\u0161'}, {0x9B, u'\u203A'}, {0x9C, u'\u0153'}, {0x9D, u'\u009D'},
      {0x9E, u'\u017E'}, {0x9F, u'\u0178'}, {0xA0, u'\u00A0'}, {0xE9, u'\u00E9'}, {0xFF, u'\u00FF'},
      {0x41, u'A'},      {0x00, u'\0'},
  };
  for (const Case& c : cases) {
    const QByteArray byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(FromWire(byte), QString(QChar(c.character))) << int(c.byte);
    EXPECT_EQ(ToWire(QString(QChar(c.character))), byte) << int(c.byte);
  }
}

TEST(Cp1252, ARecordIsMappedWhereverItsOneHighCharacterStands) {
  // The explicit length 10 keeps the NUL inside each "Outlet 7\0 " piece. 70 copies give 700
  // characters, so positions 0, 350 and 699 are tried.
  const QString ascii = QString(QLatin1String("Outlet 7\0 ", 10)).repeated(70);
  EXPECT_EQ(ToWire(ascii), ascii.toLatin1());
  for (const qsizetype at : {qsizetype(0), ascii.size() / 2, ascii.size() - 1}) {
    for (const char16_t c : {u'\u20AC', u'\u00E9', u'\u65E5'}) {
      QString text = ascii;
      text[at] = QChar(c);
      QByteArray expected = ascii.toLatin1();
      // U+65E5 has no byte in the table, so it is the one expected as '?'.
      expected[at] = c == u'\u20AC' ? '\x80' : c == u'\u00E9' ? '\xE9' : '?';
      EXPECT_EQ(ToWire(text), expected) << at << ' ' << int(c);
    }
  }
}

TEST(Cp1252, UnmappableCharactersBecomeOneQuestionMarkEach) {
  // The literal is split so the hex escape stops at 0x80 instead of taking in the 'b'.
  EXPECT_EQ(ToWire(u"a\u20ACb"), QByteArray("a\x80"
                                            "b"));
  EXPECT_EQ(ToWire(u"\u65E5\u672C"), QByteArray("??"));
  EXPECT_EQ(ToWire(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y"));  // outside the BMP
  EXPECT_EQ(ToWire(QString(QChar(0xD800))), QByteArray("?"));                     // a lone surrogate
  EXPECT_EQ(ToWire(QString(QChar(0x0080))), QByteArray("?"));                     // a C1 control 1252 defines
  EXPECT_EQ(ToWire(QString(QChar(0x0100))), QByteArray("?"));
}

}  // namespace
}  // namespace si::text
