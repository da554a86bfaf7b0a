/*
 * Tests day serials and the date text helpers. A serial counts days from 30 December 1899, with
 * the fraction giving the time of day. The table is checked in both directions. Further tests
 * cover negative fractions, millisecond rounding, the valid range, English month names and
 * day-first formats.
 */
#include "text/day_serial.h"

#include <gtest/gtest.h>

#include <limits>

namespace si::text {
namespace {

// The whole part picks the day and the fraction counts forward into it, even below zero: -1.25 and
// -1.75 are 06:00 and 18:00 of the same day, 29 December.
struct SerialCase {
  double serial;
  QDate date;
  QTime time;
};

// Both directions: the serial of the wall-clock time, and the wall-clock time of the serial.
const SerialCase kSerials[] = {
    {0, {1899, 12, 30}, {0, 0}},       {0.25, {1899, 12, 30}, {6, 0}},   {-1, {1899, 12, 29}, {0, 0}},
    {-1.25, {1899, 12, 29}, {6, 0}},   {-1.75, {1899, 12, 29}, {18, 0}}, {2, {1900, 1, 1}, {0, 0}},
    {60, {1900, 2, 28}, {0, 0}},       {61, {1900, 3, 1}, {0, 0}},  // 1900 has no 29 February
    {36585, {2000, 2, 29}, {0, 0}},    {36586, {2000, 3, 1}, {0, 0}},    {38046, {2004, 2, 29}, {0, 0}},
    {73110, {2100, 3, 1}, {0, 0}},     {38353, {2005, 1, 1}, {0, 0}},    {38353.5, {2005, 1, 1}, {12, 0}},
    {38353.75, {2005, 1, 1}, {18, 0}}, {46387, {2026, 12, 31}, {0, 0}},  {-657434, {100, 1, 1}, {0, 0}},
    {2958465, {9999, 12, 31}, {0, 0}},
};

TEST(DaySerial, ConvertsBothWays) {
  for (const SerialCase& c : kSerials) {
    // Doubles are compared exactly, which works because every fraction in the table is a quarter
    // or a half, exact in binary.
    EXPECT_EQ(DayNumber(QDateTime(c.date, c.time)), c.serial) << c.date.toString(Qt::ISODate).toStdString();
    // Only midnight rows can check the QDate overload, which carries no time.
    if (c.time == QTime(0, 0)) {
      EXPECT_EQ(DayNumber(c.date), c.serial);
    }
    const std::optional<QDateTime> back = FromDayNumber(c.serial);
    ASSERT_TRUE(back.has_value()) << c.serial;
    EXPECT_EQ(back->date(), c.date) << c.serial;
    EXPECT_EQ(back->time(), c.time) << c.serial;
    EXPECT_EQ(DateFromDayNumber(c.serial), c.date) << c.serial;
  }
}

TEST(DaySerial, FractionsBetweenMinusOneAndZeroBelongToTheEpochDay) {
  // The whole part 0 picks the epoch day, and 0.5 of a day is 12:00, the same time as +0.5 would
  // give.
  const std::optional<QDateTime> t = FromDayNumber(-0.5);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->date(), QDate(1899, 12, 30));
  EXPECT_EQ(t->time(), QTime(12, 0));
}

TEST(DaySerial, TimesRoundToTheMillisecond) {
  // 10:00 as a peer writes it with 15 digits.
  EXPECT_EQ(FromDayNumber(38353.4166666667)->time(), QTime(10, 0));
  // The last instant of the range, and a value that rounds up to the next midnight.
  EXPECT_EQ(FromDayNumber(kMaxDaySerial)->date(), QDate(9999, 12, 31));
  EXPECT_EQ(FromDayNumber(kMaxDaySerial)->time(), QTime(23, 59, 59, 136));
  // 0.9999999999 days is 86399.99999 seconds, under half a millisecond short of a day, so it
  // rounds to midnight of the next day.
  EXPECT_EQ(*FromDayNumber(38353.9999999999), QDateTime(QDate(2005, 1, 2), QTime(0, 0)));
  // Before the epoch the time still counts up, so rounding up to midnight moves to the later day.
  EXPECT_EQ(*FromDayNumber(-1.9999999999), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
  EXPECT_EQ(*FromDayNumber(-2.9999999999), QDateTime(QDate(1899, 12, 29), QTime(0, 0)));
  EXPECT_EQ(*FromDayNumber(-0.9999999999), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
}

TEST(DaySerial, RefusesSerialsOutsideTheRange) {
  // 2958466 is one day past the 2958465 that the table maps to 31 December 9999. NaN and infinity
  // must be refused as well.
  for (double serial : {kMinDaySerial - 0.5, kMinDaySerial - 1, kMaxDaySerial + 0.00001, 2958466.0,
                        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(FromDayNumber(serial).has_value()) << serial;
    EXPECT_FALSE(DateFromDayNumber(serial).has_value()) << serial;
  }
  EXPECT_TRUE(FromDayNumber(kMinDaySerial).has_value());
}

TEST(DateText, UsesEnglishMonthsAndDayFirst) {
  EXPECT_EQ(DayMonthYearText(QDate(2005, 1, 1)), QStringLiteral("01 Jan 2005"));
  EXPECT_EQ(DayMonthYearText(QDate(100, 12, 31)), QStringLiteral("31 Dec 0100"));
  EXPECT_EQ(DayLongMonthYearText(QDate(2005, 1, 1)), QStringLiteral("01 January 2005"));
  EXPECT_EQ(DayLongMonthYearText(QDate(2026, 9, 9)), QStringLiteral("09 September 2026"));
  EXPECT_EQ(DateTimeText(QDateTime(QDate(2005, 1, 1), QTime(6, 5, 9))),
            QStringLiteral("01/01/2005 06:05:09"));
  // The milliseconds are dropped, not rounded: 23:59:59.999 prints as 23:59:59 and does not roll
  // into the next day.
  EXPECT_EQ(DateTimeText(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999))),
            QStringLiteral("31/12/2026 23:59:59"));
  // An invalid QDate formats as an empty string.
  EXPECT_EQ(DayMonthYearText(QDate()), QString());
  EXPECT_EQ(ShortDateText(QDate(2024, 3, 5)), QStringLiteral("05/03/2024"));
  EXPECT_EQ(ShortDateText(QDate(999, 12, 31)), QStringLiteral("31/12/0999"));
  EXPECT_EQ(ShortDateText(QDate()), QString());

  const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
  const char* const abbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(MonthName(m), QString::fromLatin1(names[m - 1]));
    EXPECT_EQ(MonthAbbreviation(m), QString::fromLatin1(abbreviations[m - 1]));
    EXPECT_EQ(DayMonthYearText(QDate(2005, m, 15)),
              QStringLiteral("15 %1 2005").arg(QString::fromLatin1(abbreviations[m - 1])));
  }
  // Month numbers outside 1–12 give empty names.
  EXPECT_TRUE(MonthName(0).isEmpty());
  EXPECT_TRUE(MonthAbbreviation(13).isEmpty());
}

}  // namespace
}  // namespace si::text
