#pragma once

#include <QDate>

// The calendar's week numbering: week 1 is the week that holds 1 January, and weeks start on the
// configured first day (Sunday unless set otherwise). So the December days of the week that holds the
// next 1 January are week 1 of the next year, and a January day is never in week 52 or 53. The
// current-period look-up and the calendar editor number weeks with this one function.
namespace si::calendar {

inline constexpr Qt::DayOfWeek kDefaultFirstDayOfWeek = Qt::Sunday;

// The first day of the week that holds date.
QDate WeekStart(const QDate& date, Qt::DayOfWeek firstDay = kDefaultFirstDayOfWeek);

// 1..53; 0 for an invalid date.
int WeekOfYear(const QDate& date, Qt::DayOfWeek firstDay = kDefaultFirstDayOfWeek);

// The number of weeks `year` is numbered into: 53 when its last days before the week of the next
// 1 January fill a week 53 (1 January a Saturday, or a Friday in a leap year, for Sunday weeks), else 52.
int WeeksInYear(int year, Qt::DayOfWeek firstDay = kDefaultFirstDayOfWeek);

}  // namespace si::calendar
