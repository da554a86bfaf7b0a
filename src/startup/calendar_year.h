#pragma once

#include <QDate>

namespace si::startup {

// The year whose closing calendar the start-up looks for: the year of date, except that a December
// day in week 1 (the week that holds the next 1 January) belongs to the next year.
int CalendarYear(const QDate& date);

}  // namespace si::startup
