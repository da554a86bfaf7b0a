/*
 * Checks the cent helpers: Cents must equal RoundHalfEven to two places, comparisons decide at the
 * cent, and shares and remainders are kept in whole units and cents.
 */
#include "text/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "text/number_text.h"

namespace si::text {
namespace {

TEST(Cents, IsTheDecimalRoundingToTwoPlaces) {
  // Differences such as 868.3 - 734 carry binary residue just off the cent, and 0.125, 2.675 and
  // 9.995 are decimal ties, so each case tests both tie and residue handling.
  const double cases[] = {868.3 - 734, 4195.4 - 381.4, 381.4 - 190,  0.1 + 0.2, 0.125,        0.875,
                          2.675,       1.005,          9.995,        -9.995,    0.0049,       0.005,
                          -0.125,      123456.785,     999999999.99, 1e9,       1e12 + 0.125, 3e15 + 2,
                          1e20,        -1e-20,         100.006,      0.994999,  1.0 / 86400,  -0.004};
  for (double x : cases) EXPECT_EQ(Cents(x), RoundHalfEven(x, 2)) << x;

  // Amounts in cents with the residues of sums and differences, half cents, and values between.
  std::uint64_t state = 12345;
  // A 64-bit linear congruential generator with a fixed seed, so the random cases are the same on
  // every run; the shift drops the low 11 bits.
  const auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 11;
  };
  for (int i = 0; i < 50000; ++i) {
    // Magnitudes from one cent to ten billion units, both signs.
    std::uint64_t bound = 10;
    // bound ends as 10 to a random power from 1 to 13, so magnitudes spread over many digit
    // counts.
    for (std::uint64_t digits = next() % 13; digits > 0; --digits) bound *= 10;
    const double cents = static_cast<double>(next() % bound) * (next() % 2 == 0 ? 1 : -1);
    const double amount = cents / 100;
    const double forms[] = {amount,
                            amount + 0.1 - 0.1 + 0.2 - 0.2,
                            amount * 3 / 3,
                            (cents + 0.5) / 100,
                            (cents + static_cast<double>(next() % 1000) / 1000) / 100,
                            std::nextafter(amount, 0.0),
                            std::nextafter(amount, 1e300)};
    // ASSERT ends the test at the first mismatch instead of reporting up to 350000 failures.
    for (double x : forms) ASSERT_EQ(Cents(x), RoundHalfEven(x, 2)) << x;
  }
}

TEST(Cents, ZeroIsPositiveAndNonFiniteValuesPassThrough) {
  // Amounts that round to zero cents come back as +0, never -0.
  for (double x : {-0.0, -0.001, -0.004, -1e-20}) EXPECT_FALSE(std::signbit(Cents(x))) << x;
  EXPECT_TRUE(std::isnan(Cents(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(Cents(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

TEST(Money, ComparesAmountsToTheCent) {
  struct Case {
    double a, b;
    bool equal, less, atMost;
  };
  // 0.005 is a tie that rounds to 0.00 and so equals 0, while 0.006 rounds to 0.01; 868.3 - 734
  // equals 134.3 though the doubles differ.
  const Case cases[] = {
      {868.3 - 734, 134.3, true, false, true},
      {134.3, 868.3 - 734, true, false, true},
      {0.1 + 0.2, 0.3, true, false, true},
      {868.3 - 734, 134.31, false, true, true},
      {134.31, 868.3 - 734, false, false, false},
      {0.3 - 0.1 - 0.2, 0, true, false, true},
      {0.004, 0, true, false, true},
      {0.005, 0, true, false, true},
      {0.006, 0, false, false, false},
      {-0.01, 0, false, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MoneyEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(MoneyLess(c.a, c.b), c.less) << c.a << " " << c.b;
    EXPECT_EQ(MoneyAtMost(c.a, c.b), c.atMost) << c.a << " " << c.b;
  }
}

TEST(Money, SharesAreWholeUnitsOfTheTotalInCentsAndTheRestIsInCents) {
  struct Share {
    double total;
    std::int64_t parts;
    double share;
  };
  // The total is rounded to cents before the division and the quotient cut toward zero:
  // 2.9999999999999996 becomes 3.00, so a third is 1, and -1000 in 3 gives -333.
  const Share shares[] = {
      {4195.4 - 381.4, 2, 1907},
      {381.4, 2, 190},
      {1000, 3, 333},
      {100.5, 3, 33},
      {1000, 2, 500},
      {1, 2, 0},
      {-1000, 3, -333},
      {-333.33, 1, -333},
      {0.3 * 3, 9, 0},
      {2.9999999999999996, 3, 1},
  };
  for (const Share& s : shares)
    EXPECT_EQ(WholeShare(s.total, s.parts), s.share) << s.total << " / " << s.parts;
  EXPECT_FALSE(std::signbit(WholeShare(-0.5, 2)));

  struct Left {
    double total, taken, left;
  };
  // The remainder is taken in cents, so 154.6 less 120.4 + 34.2 is exactly 0, and that 0 is
  // positive.
  const Left lefts[] = {{381.4, 190, 191.4},       {4195.4 - 381.4, 1907, 1907}, {100.5, 66, 34.5},
                        {300.3 - 100.1, 0, 200.2}, {154.6, 120.4 + 34.2, 0},     {0.3, 0.1 + 0.2, 0}};
  for (const Left& l : lefts) EXPECT_EQ(CentsLeft(l.total, l.taken), l.left) << l.total << " - " << l.taken;
  EXPECT_FALSE(std::signbit(CentsLeft(0.3, 0.1 + 0.2)));
}

}  // namespace
}  // namespace si::text
