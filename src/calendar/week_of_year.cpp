/*
 * Numbers weeks from a configurable first weekday. WeekStart steps back to that day, and
 * WeekOfYear and WeeksInYear count whole weeks between such starts.
 */
#include "calendar/week_of_year.h"

namespace si::calendar {

QDate WeekStart(const QDate& date, Qt::DayOfWeek firstDay) {
  const int back = (date.dayOfWeek() - static_cast<int>(firstDay) + 7) % 7;
  return date.addDays(-back);
}

int WeekOfYear(const QDate& date, Qt::DayOfWeek firstDay) {
  if (!date.isValid()) return 0;
  const QDate start = WeekStart(date, firstDay);
  // Example with Sunday weeks: 31 Dec 2023 starts a week ending 6 Jan 2024, so it is week 1.
  if (start.addDays(6) >= QDate(date.year() + 1, 1, 1)) return 1;
  const QDate firstWeekStart = WeekStart(QDate(date.year(), 1, 1), firstDay);
  return static_cast<int>(firstWeekStart.daysTo(start) / 7) + 1;
}

int WeeksInYear(int year, Qt::DayOfWeek firstDay) {
  const QDate first = WeekStart(QDate(year, 1, 1), firstDay);
  const QDate next = WeekStart(QDate(year + 1, 1, 1), firstDay);
  return static_cast<int>(first.daysTo(next) / 7);
}

}  // namespace si::calendar
