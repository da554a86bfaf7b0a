/*
 * Gives the year whose closing calendar applies to a date, moving a December day of week 1 into
 * the next year.
 */
#include "startup/calendar_year.h"

#include "calendar/week_of_year.h"

namespace si::startup {

int CalendarYear(const QDate& date) {
  return date.month() == 12 && calendar::WeekOfYear(date) == 1 ? date.year() + 1 : date.year();
}

}  // namespace si::startup
