#include "platform/business_clock.h"

#include <gtest/gtest.h>

namespace si::platform {
namespace {

// The real clock, frozen and moved by the test.
class BusinessClockTest : public ::testing::Test {
 protected:
  QDateTime real{QDate(2026, 3, 10), QTime(9, 30, 15, 250)};
  BusinessClock clock{[this] { return real; }};
};

TEST_F(BusinessClockTest, FollowsTheRealClockUntilSet) {
  EXPECT_EQ(clock.now(), real);
  EXPECT_EQ(clock.offsetMs(), 0);
  real = real.addSecs(5);
  EXPECT_EQ(clock.now(), real);
}

TEST_F(BusinessClockTest, SetDateKeepsTheTimeOfDay) {
  clock.setDate(QDate(2026, 1, 2));
  EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 1, 2), QTime(9, 30, 15, 250)));
  EXPECT_EQ(clock.today(), QDate(2026, 1, 2));
  // The offset stays while the real clock runs on.
  real = real.addMSecs(61000);
  EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 1, 2), QTime(9, 31, 16, 250)));
}

TEST_F(BusinessClockTest, SetTimeKeepsTheDate) {
  clock.setDate(QDate(2025, 12, 31));
  clock.setTime(QTime(23, 59, 0));
  EXPECT_EQ(clock.now(), QDateTime(QDate(2025, 12, 31), QTime(23, 59, 0)));
  real = real.addSecs(90);
  EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 1, 1), QTime(0, 0, 30)));
  // Setting the time again keeps the date the clock shows now, not the one it was set to.
  clock.setTime(QTime(8, 0));
  EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
}

TEST_F(BusinessClockTest, SetDateTimeGivesTheOffsetFromTheRealClock) {
  clock.setDateTime(real.addSecs(-3600));
  EXPECT_EQ(clock.offsetMs(), -3600000);
  EXPECT_EQ(clock.now(), real.addSecs(-3600));
  clock.setDateTime(real);
  EXPECT_EQ(clock.offsetMs(), 0);
}

TEST(BusinessClock, DefaultsToTheMachineClock) {
  const BusinessClock clock;
  const QDateTime before = QDateTime::currentDateTime();
  const QDateTime now = clock.now();
  EXPECT_LE(before, now);
  EXPECT_LE(now, QDateTime::currentDateTime());
}

}  // namespace
}  // namespace si::platform
