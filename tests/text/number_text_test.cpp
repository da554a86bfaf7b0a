/*
 * Checks the number text format (a sign place, no leading zero, 15 significant digits, E notation
 * outside a range), fitting it into narrow fields, the lenient and strict readers, half-even
 * rounding, checked integer conversion and a division that never gives NaN or infinity.
 */
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace si::text {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumberText, MatchesTheRuntimesStr) {
  struct Case {
    double x;
    const char* expected;
  };
  // Non-negative numbers get a leading space as sign place and the 0 before the point is dropped;
  // E notation starts at 1e15 and below 1e-4, so 0.0001 is .0001 but 0.00001 is 1E-05. Fifteen
  // significant digits round 999999999999999.9 up to 1E+15.
  const Case cases[] = {
      {5, " 5"},
      {-5, "-5"},
      {0, " 0"},
      {-0.0, " 0"},
      {0.5, " .5"},
      {-0.5, "-.5"},
      {100, " 100"},
      {-1234.5, "-1234.5"},
      {12.345, " 12.345"},
      {0.1 + 0.2, " .3"},
      {1.0 / 3, " .333333333333333"},
      {2.0 / 3, " .666666666666667"},
      {0.0001, " .0001"},
      {0.00012345, " .00012345"},
      {0.00001, " 1E-05"},
      {-0.00001, "-1E-05"},
      {1.5e-7, " 1.5E-07"},
      {1.0 / 86400, " 1.15740740740741E-05"},
      {1e14, " 100000000000000"},
      {123456789012345.0, " 123456789012345"},
      {999999999999999.0, " 999999999999999"},
      {-999999999999999.0, "-999999999999999"},
      {1e15, " 1E+15"},
      {-1e15, "-1E+15"},
      {1234567890123456.0, " 1.23456789012346E+15"},
      {9999999999999999.0, " 1E+16"},
      {999999999999999.9, " 1E+15"},
      {1e100, " 1E+100"},
      {-1e-100, "-1E-100"},
      {38353.5, " 38353.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberText(c.x), QString::fromLatin1(c.expected)) << c.expected;
    // WriteNumberText fills a buffer of kNumberTextMax chars and returns the count it wrote; the
    // string is built from that count.
    char written[kNumberTextMax];
    EXPECT_EQ(std::string(written, WriteNumberText(c.x, written)), c.expected);
  }
  // The trimmed form drops only the sign place a non-negative number gets.
  EXPECT_EQ(NumberTextTrimmed(0.5), QStringLiteral(".5"));
  EXPECT_EQ(NumberTextTrimmed(-0.5), QStringLiteral("-.5"));
}

// A number wider than its field keeps what it is: fewer significant digits with its exponent, 0 when
// nothing but zeros would show, the plain cut only when its whole part or positive exponent is too wide.
TEST(NumberTextFitting, ANumberWiderThanItsFieldStaysTheSameNumber) {
  // Both residues show as E-17 texts of 20 and 21 chars, wider than most fields below.
  const double tinyUp = 0.1 + 0.2 - 0.3;    // 5.551115123125783e-17
  const double tinyDown = 0.3 - 0.1 - 0.2;  // -2.7755575615628914e-17
  struct Case {
    double x;
    int width;
    const char* expected;
  };
  // At 19, tinyUp drops its last mantissa digit without rounding (…578 to …57); at 6 the point
  // goes with the last digit (5E-17); at 4 no exponent fits, so 0. 1234567.891 at 6 becomes
  // 123456, the plain cut, and 1e20 at 4 becomes 1E+2.
  const Case cases[] = {
      {tinyUp, 20, "5.55111512312578E-17"},
      {tinyUp, 19, "5.5511151231257E-17"},
      {tinyUp, 7, "5.5E-17"},
      {tinyUp, 6, "5E-17"},
      {tinyUp, 5, "5E-17"},
      {tinyUp, 4, "0"},
      {tinyUp, 1, "0"},
      {tinyDown, 21, "-2.77555756156289E-17"},
      {tinyDown, 20, "-2.7755575615628E-17"},
      {tinyDown, 15, "-2.77555756E-17"},
      {tinyDown, 6, "-2E-17"},
      {tinyDown, 5, "0"},
      {1234567.891, 20, "1234567.891"},
      {1234567.891, 11, "1234567.891"},
      {1234567.891, 10, "1234567.89"},
      {1234567.891, 8, "1234567"},
      {1234567.891, 7, "1234567"},
      {1234567.891, 6, "123456"},
      {1234567.891, 5, "12345"},
      {-1234567.891, 10, "-1234567.8"},
      {-1234567.891, 7, "-123456"},
      {1e20, 20, "1E+20"},
      {1e20, 5, "1E+20"},
      {1e20, 4, "1E+2"},
      {1234567890123456.0, 10, "1.2345E+15"},
      {1234567890123456.0, 4, "1.23"},
      {-0.5, 3, "-.5"},
      {-0.5, 2, "0"},
      {-0.5, 1, "0"},
      {0.0001, 5, ".0001"},
      {0.0001, 4, "0"},
      {0.00012345, 6, ".00012"},
      {123456, 20, "123456"},
      {123456, 6, "123456"},
      {123456, 5, "12345"},
      {12.345, 5, "12.34"},
      {100.5, 4, "100"},
      {1.0 / 86400, 20, "1.15740740740741E-05"},
      {1.0 / 86400, 15, "1.157407407E-05"},
      {1.0000000000001e-5, 10, "1E-05"},
      {-1e-100, 7, "-1E-100"},
      {-1e-100, 6, "0"},
      {1.5e-100, 7, "1E-100"},
      {1e100, 5, "1E+10"},
      {0, 1, "0"},
      {0, 20, "0"},
      {7, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " in " + std::to_string(c.width));
    EXPECT_EQ(NumberTextFitting(c.x, c.width), QString::fromLatin1(c.expected));
    // NumberTextField is the fitted text padded with spaces on the right to exactly width chars.
    EXPECT_EQ(NumberTextField(c.x, c.width), QString::fromLatin1(c.expected).leftJustified(c.width, u' '));
    const QString text = NumberTextTrimmed(c.x);
    char out[kNumberTextMax];
    const std::string latin = text.toStdString();
    // The char-buffer FitNumberText takes the trimmed text and must give the same result as
    // fitting the number.
    EXPECT_EQ(std::string(out, FitNumberText(latin.data(), static_cast<int>(latin.size()), c.width, out)),
              c.expected);
  }
}

// Texts with their sign place, and a Single's, follow the same rule.
TEST(NumberTextFitting, TextsWithASignPlaceAndSinglesFitAlike) {
  struct Case {
    QString text;
    int width;
    const char* expected;
  };
  // The sign place counts toward the width and is kept while room allows: NumberText(0.5) fits 2
  // as space and 0 but 1 as 0 alone, and NumberText(123456) at 5 keeps the space and cuts to 1234.
  const Case cases[] = {
      {NumberText(1.0 / 86400), 21, " 1.15740740740741E-05"},
      {NumberText(1.0 / 86400), 20, " 1.1574074074074E-05"},
      {NumberText(0.5), 2, " 0"},
      {NumberText(0.5), 1, "0"},
      {NumberText(0.1 + 0.2 - 0.3), 5, " 0"},
      {NumberText(0.1 + 0.2 - 0.3), 6, " 5E-17"},
      {NumberText(123456), 5, " 1234"},
      {SingleText(static_cast<float>(0.3 - 0.1 - 0.2)), 13, "-2.775558E-17"},
      {SingleText(static_cast<float>(0.3 - 0.1 - 0.2)), 10, "-2.775E-17"},
      {SingleText(static_cast<float>(0.3 - 0.1 - 0.2)), 5, "0"},
      {SingleText(12.345f), 5, " 12.3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitNumberText(c.text, c.width), QString::fromLatin1(c.expected))
        << '"' << c.text.toStdString() << "\" in " << c.width;
  }
}

// NaN and infinity both come out as the text of 0 with its sign place.
TEST(NumberText, NonFiniteValuesGoOutAsZero) {
  EXPECT_EQ(NumberText(kNaN), QStringLiteral(" 0"));
  EXPECT_EQ(NumberText(kInf), QStringLiteral(" 0"));
}

// Seven significant digits, so E notation starts at 1e7: 12345678 shows 1.234568E+07.
TEST(SingleText, UsesSevenDigits) {
  struct Case {
    float x;
    const char* expected;
  };
  const Case cases[] = {
      {1234567.0f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {-1234567.0f, "-1234567"},
      {10000000.0f, " 1E+07"},
      {0.1f, " .1"},
      {3.14159265f, " 3.141593"},
      {-2.5f, "-2.5"},
      {1e-5f, " 1E-05"},
      {0.0f, " 0"},
      {0.0001f, " .0001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SingleText(c.x), QString::fromLatin1(c.expected)) << c.expected;
  }
}

TEST(ParseNumber, ReadsAsValDoes) {
  struct Case {
    const char* s;
    double expected;
  };
  // Blanks are skipped anywhere, even inside the exponent; reading stops at the first other
  // character; D also marks the exponent; text with no digits reads 0. So 1 2.5 0 reads 12.5, 1,5
  // reads 1 and &H10 reads 0.
  const Case cases[] = {
      {"", 0},
      {".", 0},
      {"-", 0},
      {"12", 12},
      {" 12 ", 12},
      {"1 2", 12},
      {"1 2.5 0", 12.5},
      {"\t7\n", 7},
      {"-5", -5},
      {"- 5", -5},
      {"+5", 5},
      {"--5", 0},
      {".5", 0.5},
      {" .5", 0.5},
      {"-.5", -0.5},
      {"5.", 5},
      {"12abc", 12},
      {"abc", 0},
      {"1,5", 1},
      {"1.2.3", 1.2},
      {"1E3", 1000},
      {"1e-2", 0.01},
      {"2D2", 200},
      {"2d+2", 200},
      {"1.5E 2", 150},
      {"1E", 1},
      {"1E+", 1},
      {"1Ex", 1},
      {"E5", 0},
      {"&H10", 0},
      {"0.1", 0.1},
      {" 1.15740740740741E-05", 1.15740740740741E-05},
      {"123456789012345", 123456789012345.0},
      {"1E-400", 0},
      {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
       0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseNumber(QString::fromLatin1(c.s)), c.expected) << '"' << c.s << '"';
  }
}

// A reading with digits beyond the Double range is out of range, never 0: it reads as the infinity of its
// sign, which every range refuses, as it does the largest finite numbers where they do not fit. A
// reading too small for a Double is still 0, and a finite reading is what it was.
TEST(ParseNumber, AReadingBeyondTheDoubleRangeIsOutOfRangeNeverZero) {
  struct Case {
    const char* s;
    double expected;
    bool fitsInt16;
  };
  // Only the magnitude decides: 1.8e308 and 0.1E310 overflow, 0E999 is 0, and E309 has no digits
  // so reads 0.
  const Case cases[] = {
      {"1E309", kInf, false},
      {"-1E309", -kInf, false},
      {" - 1 E 3 0 9 ", -kInf, false},
      {"1E309abc", kInf, false},
      {"1.8e308", kInf, false},
      {"0.1E310", kInf, false},
      {"1E99999999999999999999", kInf, false},
      {"1e308", 1e308, false},
      {"-1e308", -1e308, false},
      {"1.7976931348623157E308", std::numeric_limits<double>::max(), false},
      {"40000", 40000, false},
      {"32767", 32767, true},
      {"0E999", 0, true},
      {"1E-400", 0, true},
      {"-1E-400", 0, true},
      {"", 0, true},
      {"E309", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    const double x = ParseNumber(QString::fromLatin1(c.s));
    EXPECT_EQ(x, c.expected);
    // ToInt16 refuses both infinities, and 40000 though finite.
    EXPECT_EQ(ToInt16(x).has_value(), c.fitsInt16);
  }
  EXPECT_EQ(SafeDivide(1, 0), 0) << "a division by zero is still 0";
}

TEST(ParseNumber, ReadsBackWhatNumberTextWrites) {
  // Reading the text back gives the same 15-digit text, and a value within 1e-14 of the original
  // relative to its size, since 15 digits can drop the rest of a double.
  for (double x : {0.1, -0.5, 1234.56, 1.0 / 86400, 1e15, 123456789012345.0, -1e-100, 38353.5}) {
    const double back = ParseNumber(NumberText(x));
    EXPECT_EQ(NumberText(back), NumberText(x));
    EXPECT_NEAR(back, x, std::fabs(x) * 1e-14);
  }
}

TEST(ParseNumberStrict, RefusesAnythingBesideTheNumber) {
  struct Case {
    const char* s;
    std::optional<double> expected;
  };
  // Blanks between digits are still skipped, but any other character left over, a bare sign or
  // point, a missing exponent or an overflowing value gives nullopt.
  const Case cases[] = {
      {"12", 12},
      {" 12 ", 12},
      {"-3.5", -3.5},
      {"1e3", 1000},
      {"1 2", 12},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"12abc", std::nullopt},
      {"1E", std::nullopt},
      {"1 Or 1=1", std::nullopt},
      {"1'", std::nullopt},
      {"1E400", std::nullopt},
      {"1.2.3", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseNumberStrict(QString::fromLatin1(c.s)), c.expected) << '"' << c.s << '"';
  }
}

TEST(ParseWholeNumber, KeepsToRangeAndWholeValues) {
  struct Case {
    const char* s;
    std::int64_t min;
    std::int64_t max;
    std::optional<std::int64_t> expected;
  };
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // min and max are inclusive, 12.0 passes but 12.5 does not, trailing text fails as in the strict
  // reader, and -9223372036854775808 is exactly -2^63 as a double, so it fits.
  const Case cases[] = {
      {"2026", 1000, 9999, 2026},
      {" 2026 ", 1000, 9999, 2026},
      {"999", 1000, 9999, std::nullopt},
      {"10000", 1000, 9999, std::nullopt},
      {"12.5", 0, 100, std::nullopt},
      {"12.0", 0, 100, 12},
      {"1E3", 0, 5000, 1000},
      {"-1", 0, 10, std::nullopt},
      {"-1", -10, 10, -1},
      {"2026; drop", 1000, 9999, std::nullopt},
      {"9007199254740992", 0, kMax, 9007199254740992},
      {"9223372036854775807", kMin, kMax, std::nullopt},  // reads as 2^63, beyond int64
      {"-9223372036854775808", kMin, kMax, kMin},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseWholeNumber(QString::fromLatin1(c.s), c.min, c.max), c.expected) << '"' << c.s << '"';
  }
}

TEST(RoundHalfEven, RoundsTheDecimalValueTiesToEven) {
  struct Case {
    double x;
    int decimals;
    double expected;
  };
  // A tie is judged in the 15-digit decimal text, so 2.675 and 1.005, stored just below the tie,
  // still go to the even digit (2.68 and 1.00). Large decimals or magnitudes leave the value
  // unchanged, and -1 decimals acts as 0 here (12.34 to 12).
  const Case cases[] = {
      {0.125, 2, 0.12},
      {0.875, 2, 0.88},
      {10.126, 2, 10.13},
      {2.5, 0, 2},
      {3.5, 0, 4},
      {-2.5, 0, -2},
      {-0.125, 2, -0.12},
      {0.5, 0, 0},
      {1.5, 0, 2},
      {2.675, 2, 2.68},
      {1.005, 2, 1.0},
      {0.005, 2, 0},
      {0.015, 2, 0.02},
      {9.995, 2, 10},
      {-9.995, 2, -10},
      {0.994999, 2, 0.99},
      {0.0051, 2, 0.01},
      {1234.5678, 0, 1235},
      {1234.5678, 1, 1234.6},
      {1e20, 2, 1e20},
      {1.0 / 86400, 2, 0},
      {0.0049, 2, 0},
      {123.456, 15, 123.456},
      {12.34, -1, 12},
      {0.1 + 0.2, 2, 0.3},
      {0, 2, 0},
      {1.5, 2, 1.5},
      {1234567890123.4568, 2, 1234567890123.46},
      {9007199254740992.0, 2, 9007199254740992.0},
      {1234567890123456.8, 2, 1234567890123456.8},
      // A tie in its 15-digit text, though the binary value is above it (ToInt32 gives 3).
      {2.5000000000000004, 0, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundHalfEven(c.x, c.decimals), c.expected) << c.x << " to " << c.decimals;
  }
  // A negative value rounding to zero gives +0.
  EXPECT_FALSE(std::signbit(RoundHalfEven(-0.001, 2)));
}

// Values with no more places than asked, their binary neighbours, and the ties between them, at small
// and large magnitudes: a value keeps itself, a tie in its 15-digit text goes to the even neighbour,
// whatever side of it the binary value lies.
TEST(RoundHalfEven, KeepsValuesAtThePlaceAndTakesTiesToEvenAtEveryMagnitude) {
  // Every value n/10^d is checked with its two neighbouring doubles, and every tie between n and
  // n+1 as well, near bases up to 4.5e13 units.
  for (int decimals : {0, 2, 4, 6}) {
    const double scale = std::pow(10.0, decimals);
    for (std::int64_t base : {std::int64_t{0}, std::int64_t{100000}, std::int64_t{100000000000},
                              std::int64_t{5000000000000}, std::int64_t{39000000000000},
                              std::int64_t{45000000000000}}) {
      for (std::int64_t n = base - 300; n <= base + 300; ++n) {
        SCOPED_TRACE(std::to_string(n) + " units of 10^-" + std::to_string(decimals));
        const double value = static_cast<double>(n) / scale;
        EXPECT_EQ(RoundHalfEven(value, decimals), value);
        EXPECT_EQ(RoundHalfEven(std::nextafter(value, kInf), decimals), value);
        EXPECT_EQ(RoundHalfEven(std::nextafter(value, -kInf), decimals), value);
        // For d = 2, n = 3: tie 0.035 goes to 0.04; n = -3: tie -0.025 goes to -0.02, since -3 % 2
        // is -1 and n + 1 is taken.
        const double tie = (2.0 * static_cast<double>(n) + 1) / (2 * scale);
        const double even = static_cast<double>(n % 2 == 0 ? n : n + 1) / scale;
        EXPECT_EQ(RoundHalfEven(tie, decimals), even);
        EXPECT_EQ(RoundHalfEven(std::nextafter(tie, kInf), decimals), even);
        EXPECT_EQ(RoundHalfEven(std::nextafter(tie, -kInf), decimals), even);
      }
    }
  }
}

TEST(ToInteger, RoundsTiesToEvenAndRefusesOverflow) {
  struct Case16 {
    double x;
    std::optional<std::int16_t> expected;
  };
  // Unlike RoundHalfEven these round the binary value half to even, then refuse anything outside
  // the type: 32767.5 goes to 32768 and fails, -32768.5 goes to -32768 and fits, and NaN and
  // infinities fail.
  const Case16 cases16[] = {
      {32767, 32767},
      {32767.49, 32767},
      {32767.5, std::nullopt},
      {-32768, -32768},
      {-32768.5, -32768},
      {-32768.51, std::nullopt},
      {-32769, std::nullopt},
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-3.5, -4},
      {0.5, 0},
      {1.5, 2},
      {2.4999, 2},
      // The binary value, not its 15-digit text, decides (RoundHalfEven(x, 0) gives 2).
      {2.5000000000000004, 3},
      {kNaN, std::nullopt},
      {kInf, std::nullopt},
      {-kInf, std::nullopt},
  };
  for (const Case16& c : cases16) EXPECT_EQ(ToInt16(c.x), c.expected) << c.x;

  struct Case32 {
    double x;
    std::optional<std::int32_t> expected;
  };
  const Case32 cases32[] = {
      {2147483647, 2147483647},
      {2147483647.5, std::nullopt},
      {-2147483648.5, -2147483647 - 1},
      {-2147483649.0, std::nullopt},
      {1e10, std::nullopt},
      {40000, 40000},
      {-0.4, 0},
      {kNaN, std::nullopt},
  };
  for (const Case32& c : cases32) EXPECT_EQ(ToInt32(c.x), c.expected) << c.x;
}

// A zero divisor of either sign and a quotient that overflows, 1e308 / 1e-10, both give 0.
TEST(SafeDivide, NeverGivesNaNOrInfinity) {
  EXPECT_EQ(SafeDivide(1, 4), 0.25);
  EXPECT_EQ(SafeDivide(-3, 2), -1.5);
  EXPECT_EQ(SafeDivide(1, 0), 0);
  EXPECT_EQ(SafeDivide(0, 0), 0);
  EXPECT_EQ(SafeDivide(-5, -0.0), 0);
  EXPECT_EQ(SafeDivide(1e308, 1e-10), 0);
}

}  // namespace
}  // namespace si::text
