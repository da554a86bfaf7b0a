/*
 * Checks how amounts and counts are shown and how a shown amount is read back: period thousands
 * groups, comma decimals and negatives in brackets.
 */
#include "text/display_format.h"

#include <gtest/gtest.h>

namespace si::text {
namespace {

// Ties round away from zero here, unlike RoundHalfEven: 0.125 shows 0,13 and 2.675 shows 2,68.
// Brackets follow the rounded value, so -0.001 shows 0,00 but -0.005 shows (0,01).
TEST(DisplayFormat, AmountTextGroupsAndBracketsNegatives) {
  struct Case {
    double x;
    const char* expected;
  };
  const Case cases[] = {
      {1234.5, "1.234,50"},
      {-1234.5, "(1.234,50)"},
      {0, "0,00"},
      {0.5, "0,50"},
      {12, "12,00"},
      {100, "100,00"},
      {999.99, "999,99"},
      {1000, "1.000,00"},
      {1234567.891, "1.234.567,89"},
      {1000000, "1.000.000,00"},
      {999.995, "1.000,00"},
      {2.675, "2,68"},
      {0.125, "0,13"},
      {-0.125, "(0,13)"},
      {-0.001, "0,00"},
      {-0.005, "(0,01)"},
      {-1000000.5, "(1.000.000,50)"},
  };
  for (const Case& c : cases) EXPECT_EQ(AmountText(c.x), QString::fromLatin1(c.expected)) << c.x;
}

// Counts round to whole numbers the same way, 2.5 to 3 and 99.5 to 100, and a count that rounds to
// zero loses its bracket.
TEST(DisplayFormat, CountTextHasNoGrouping) {
  struct Case {
    double x;
    const char* expected;
  };
  const Case cases[] = {
      {3, "3"},      {-3, "(3)"}, {0, "0"},    {1234567, "1234567"}, {2.5, "3"},
      {-2.5, "(3)"}, {0.4, "0"},  {-0.4, "0"}, {99.5, "100"},
  };
  for (const Case& c : cases) EXPECT_EQ(CountText(c.x), QString::fromLatin1(c.expected)) << c.x;
}

// The copied form drops grouping and trailing zeros but keeps the comma as decimal mark.
TEST(DisplayFormat, ShownAmountsReadBackAndCopyPlain) {
  struct Case {
    const char* shown;
    std::optional<double> value;
    const char* copied;
  };
  const Case cases[] = {
      {"(1.234,50)", -1234.5, "-1234,5"}, {"12.000,00", 12000, "12000"}, {"0,00", 0, "0"},
      {"1.000.000,05", 1000000.05, "1000000,05"}, {"", std::nullopt, ""}, {"  ", std::nullopt, ""},
      {"abc", std::nullopt, ""}, {"1,2,3", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const auto value = AmountValue(QString::fromLatin1(c.shown));
    EXPECT_EQ(value, c.value) << c.shown;
    if (value) { EXPECT_EQ(PlainAmountText(*value), QString::fromLatin1(c.copied)) << c.shown; }
  }
}

}  // namespace
}  // namespace si::text
