/*
 * Checks the fixed-width text helpers: cutting by a one-based position, padding or cutting to an
 * exact width, and trimming spaces.
 */
#include "text/fixed_width.h"

#include <gtest/gtest.h>

namespace si::text {
namespace {

// Positions count from 1: a start below 1 acts as 1, a start past the end gives empty, and a
// negative or omitted length takes the rest, so start 3 with length -1 on ABCDEF gives CDEF.
TEST(FixedWidth, MidCutsByPositionAndForgivesTheEnd) {
  struct Case {
    const char* s;
    int start;
    int length;
    const char* expected;
  };
  const Case cases[] = {
      {"ABCDEF", 2, 3, "BCD"}, {"ABCDEF", 5, 10, "EF"}, {"ABCDEF", 6, 1, "F"},   {"ABCDEF", 7, 1, ""},
      {"ABCDEF", 100, 5, ""},  {"ABCDEF", 0, 2, "AB"},  {"ABCDEF", -3, 2, "AB"}, {"ABCDEF", 3, -1, "CDEF"},
      {"ABCDEF", 3, 0, ""},    {"", 1, 5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mid(QString::fromLatin1(c.s), c.start, c.length), QString::fromLatin1(c.expected))
        << c.s << " start " << c.start << " length " << c.length;
  }
  EXPECT_EQ(Mid(u"ABCDEF", 4), QStringLiteral("DEF"));
}

// Text wider than the width is cut from the side opposite the padding: PadRight keeps ABC of
// ABCDEF at width 3, PadLeft keeps DEF; a width of 0 or below gives empty.
TEST(FixedWidth, PaddingMakesExactWidths) {
  struct Case {
    const char* s;
    int width;
    const char* right;
    const char* left;
  };
  const Case cases[] = {
      {"AB", 5, "AB   ", "   AB"}, {"ABCDEF", 3, "ABC", "DEF"}, {"", 2, "  ", "  "},
      {"ABC", 3, "ABC", "ABC"},    {"AB", 0, "", ""},           {"AB", -1, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PadRight(QString::fromLatin1(c.s), c.width), QString::fromLatin1(c.right))
        << c.s << "/" << c.width;
    EXPECT_EQ(PadLeft(QString::fromLatin1(c.s), c.width), QString::fromLatin1(c.left))
        << c.s << "/" << c.width;
  }
}

// Only the space character is trimmed; a tab or newline stops the trim, so space, tab, a, newline,
// space trimmed both ways keeps the tab, the a and the newline.
TEST(FixedWidth, TrimRemovesBlanksOnly) {
  struct Case {
    const char* s;
    const char* both;
    const char* left;
    const char* right;
  };
  const Case cases[] = {
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\ta\t", "\ta\t", "\ta\t", "\ta\t"},
      {" \ta\n ", "\ta\n", "\ta\n ", " \ta\n"},
      {"   ", "", "", ""},
      {"", "", "", ""},
      {"x", "x", "x", "x"},
  };
  for (const Case& c : cases) {
    const QString s = QString::fromLatin1(c.s);
    EXPECT_EQ(Trim(s), QString::fromLatin1(c.both)) << '"' << c.s << '"';
    EXPECT_EQ(TrimLeft(s), QString::fromLatin1(c.left)) << '"' << c.s << '"';
    EXPECT_EQ(TrimRight(s), QString::fromLatin1(c.right)) << '"' << c.s << '"';
  }
  // A no-break space is not a blank.
  EXPECT_EQ(Trim(u"\u00A0x\u00A0"), QStringView(u"\u00A0x\u00A0").toString());
}

}  // namespace
}  // namespace si::text
