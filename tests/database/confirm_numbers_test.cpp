/*
 * Tests that NextConfirmNumber hands out consecutive numbers for a site from a one-row counter
 * table in the invoice summary file, and that it writes the date argument it is given beside the
 * number. The numbers wrap after 999999, a stored counter outside that range starts again at 1,
 * and a rolled-back transaction takes no number. The fixture opens the summary file once per test.
 * store() overwrites the counter in place and stored() reads one column back, so each test can
 * check the file as well as the returned number. The last test covers the seven-digit text forms.
 */
#include <gtest/gtest.h>

#include "dao/recordset.h"
#include "dao/resume.h"
#include "dao/transaction.h"
#include "database/confirm_numbers.h"
#include "database/openers.h"
#include "support/database_fixture.h"

namespace si::database {
namespace {

struct ConfirmNumbersTest : ::testing::Test {
  test::DatabaseFixture f;
  CurrentPeriod period;
  FileOpeners openers{*f.protocol, period};
  dao::Database summary = *openers.OpenFileInvoice();
  // The counter table is named after the site passed to NextConfirmNumber, which is "ABC" in every
  // call below.
  const QString table = QStringLiteral("ConfirmNumberTRNABC");

  // The number is written as a Single. Each step goes through r, and the one failed() check after
  // update asserts that none of edit, setValue or update failed.
  void store(double number) {
    auto rs = summary.openRecordset(table);
    ASSERT_TRUE(rs.ok());
    dao::Resume r;
    r(rs->edit());
    r(rs->setValue(QStringLiteral("ConfirmNumber"), dao::Value::single(number)));
    r(rs->update());
    ASSERT_FALSE(r.failed());
  }
  // Returns -1 when the recordset does not open or the value does not convert. No counter ever
  // holds -1, so a read failure cannot pass as an expected value.
  double stored(const QString& column) {
    auto rs = summary.openRecordset(table);
    return rs.ok() ? rs->value(column)->toDoubleOr(-1) : -1;
  }
};

TEST_F(ConfirmNumbersTest, FirstAllocationCreatesTheCounterAndHandsOutOne) {
  auto first = NextConfirmNumber(summary, QStringLiteral("ABC"), 46000);
  ASSERT_TRUE(first.ok()) << first.error().description.toStdString();
  EXPECT_EQ(*first, 1);
  EXPECT_EQ(stored(QStringLiteral("ConfirmNumber")), 1);
  EXPECT_EQ(stored(QStringLiteral("DateGetConfirm")), 46000);
  auto rs = summary.openRecordset(table);
  EXPECT_EQ(rs->recordCount().valueOr(0), 1);
}

// Trace: store(999998), then the next call gives 999999, the following call wraps to 1, and the
// one after gives 2. DateGetConfirm follows the date of the latest call.
TEST_F(ConfirmNumbersTest, NumbersAreConsecutiveAndWrapAfter999999) {
  ASSERT_TRUE(NextConfirmNumber(summary, QStringLiteral("ABC"), 46000).ok());
  store(999998);
  EXPECT_EQ(*NextConfirmNumber(summary, QStringLiteral("ABC"), 46001), 999999);
  EXPECT_EQ(*NextConfirmNumber(summary, QStringLiteral("ABC"), 46002), 1);
  EXPECT_EQ(*NextConfirmNumber(summary, QStringLiteral("ABC"), 46002), 2);
  EXPECT_EQ(stored(QStringLiteral("ConfirmNumber")), 2);
  EXPECT_EQ(stored(QStringLiteral("DateGetConfirm")), 46002);
}

// A counter an older or foreign file left beyond every number the counter gives starts again as it does
// after its last, whether or not it fits a 32-bit integer.
TEST_F(ConfirmNumbersTest, ACounterBeyondItsNumbersStartsAgainAtOne) {
  ASSERT_TRUE(NextConfirmNumber(summary, QStringLiteral("ABC"), 46000).ok());
  // The cases are: near the Single limit both ways, just past the 32-bit maximum, twice the 32-bit
  // minimum, and 1e7, which fits an int but exceeds 999999.
  for (double beyond : {3e38, -3e38, 2147483648.0, -2147483648.0 * 2, 1e7}) {
    SCOPED_TRACE(beyond);
    store(beyond);
    auto next = NextConfirmNumber(summary, QStringLiteral("ABC"), 46001);
    ASSERT_TRUE(next.ok()) << next.error().description.toStdString();
    EXPECT_EQ(*next, 1);
    EXPECT_EQ(stored(QStringLiteral("ConfirmNumber")), 1);
  }
}

TEST_F(ConfirmNumbersTest, ARolledBackPostingTakesNoNumber) {
  ASSERT_TRUE(NextConfirmNumber(summary, QStringLiteral("ABC"), 46000).ok());
  {
    auto transaction = summary.beginTransaction();
    ASSERT_TRUE(transaction.ok());
    // Inside the open transaction the second number is 2. Leaving the scope without a commit
    // discards it, so the call after the block hands out 2 again.
    EXPECT_EQ(*NextConfirmNumber(summary, QStringLiteral("ABC"), 46000), 2);
  }  // rolled back
  EXPECT_EQ(*NextConfirmNumber(summary, QStringLiteral("ABC"), 46000), 2);
}

// The plain form is "C/SI/" and the station form is the station name plus "/SI/", each followed by
// the number zero-padded to seven digits.
TEST(ConfirmNumberTextTest, SevenDigitForms) {
  EXPECT_EQ(ConfirmNumberText(42), QStringLiteral("C/SI/0000042"));
  EXPECT_EQ(ConfirmNumberText(999999), QStringLiteral("C/SI/0999999"));
  EXPECT_EQ(StationConfirmNumberText(QStringLiteral("SRV1"), 42), QStringLiteral("SRV1/SI/0000042"));
  EXPECT_EQ(StationConfirmNumberText(QStringLiteral("STATION"), 1), QStringLiteral("STATION/SI/0000001"));
}

}  // namespace
}  // namespace si::database
