#include <gtest/gtest.h>

#include "calendar/week_of_year.h"

namespace si::calendar {
namespace {

TEST(WeekOfYearTest, WeekOneHoldsTheFirstOfJanuaryAndWeeksStartOnSunday) {
  struct Case {
    QDate date;
    int week;
  };
  const Case cases[] = {
      {QDate(2026, 1, 1), 1},                             // Thursday; week 1 began on Sunday 28 December 2025
      {QDate(2025, 12, 28), 1},                           // so those December days are week 1 of 2026
      {QDate(2025, 12, 27), 52}, {QDate(2026, 1, 3), 1},  // Saturday ends week 1
      {QDate(2026, 1, 4), 2},                             // Sunday starts week 2
      {QDate(2026, 12, 26), 52}, {QDate(2026, 12, 27), 1},  // the week of 1 January 2027
      {QDate(2026, 12, 31), 1},  {QDate(2027, 1, 2), 1},
      {QDate(2023, 1, 1), 1},     // a Sunday: week 1 starts on it
      {QDate(2022, 12, 31), 53},  // 2022 began on a Saturday: its last week is the 53rd
      {QDate(2022, 12, 25), 53}, {QDate(2022, 12, 24), 52},
      {QDate(2024, 12, 29), 1},  // leap year
      {QDate(2024, 12, 28), 52},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WeekOfYear(c.date), c.week) << c.date.toString(Qt::ISODate).toStdString();
}

TEST(WeekOfYearTest, AYearHas53WeeksWhenItsLastDaysFillAWeekBeforeTheWeekOfTheNext1January) {
  struct Case {
    int year;
    int weeks;
    QDate lastDay;  // the day before the week of the next 1 January
  };
  const Case cases[] = {
      {2021, 52, QDate(2021, 12, 25)},  // begins on a Friday, not a leap year
      {2022, 53, QDate(2022, 12, 31)},  // begins on a Saturday
      {2026, 52, QDate(2026, 12, 26)}, {2027, 52, QDate(2027, 12, 25)},
      {2028, 53, QDate(2028, 12, 30)},  // a leap year beginning on a Saturday
      {2032, 52, QDate(2032, 12, 25)},  // a leap year beginning on a Thursday
      {2033, 53, QDate(2033, 12, 31)},  // begins on a Saturday: week 53 ends on 31 December
      {2044, 53, QDate(2044, 12, 31)},  // a leap year beginning on a Friday
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WeeksInYear(c.year), c.weeks) << c.year;
    EXPECT_EQ(WeekOfYear(c.lastDay), c.weeks) << c.year;
    EXPECT_EQ(WeekOfYear(c.lastDay.addDays(1)), 1) << c.year;
  }
  // With Monday first, 2023 (beginning on a Sunday) has 53 weeks.
  EXPECT_EQ(WeeksInYear(2023, Qt::Monday), 53);
  EXPECT_EQ(WeeksInYear(2022, Qt::Monday), 52);
}

TEST(WeekOfYearTest, FirstDayOfWeekIsASetting) {
  // With Monday first, week 1 of 2026 runs from Monday 29 December 2025 to Sunday 4 January 2026.
  EXPECT_EQ(WeekOfYear(QDate(2026, 1, 4), Qt::Monday), 1);
  EXPECT_EQ(WeekOfYear(QDate(2026, 1, 5), Qt::Monday), 2);
  EXPECT_EQ(WeekOfYear(QDate(2025, 12, 28), Qt::Monday), 52);
  EXPECT_EQ(WeekOfYear(QDate(2025, 12, 29), Qt::Monday), 1);
  EXPECT_EQ(WeekOfYear(QDate()), 0);
}

}  // namespace
}  // namespace si::calendar
