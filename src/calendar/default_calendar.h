#pragma once

#include <QDate>

#include "dao/database.h"

// A calendar for an unattended installation: Year<yyyy> with a row for every week the year is numbered
// into (see WeekOfYear, WeeksInYear), grouped into twelve period months of 4, 4 and 5 weeks in each
// quarter, the last week of every period month a closing week. A year of 53 weeks gives the extra week
// to period month 11 (4, 5 and 5 in its last quarter), so every day the look-up asks the table about
// has an assigned row and no period month has more than five weeks.
namespace si::calendar {

// Writes the table of `year` into MainSI when it is missing, has no row or gives no week a period month
// (no LocalPeriodMonth of 1 or more: the calendar window saved the year without assigning a week; its
// rows are replaced), in one transaction; a table that assigns a week is left as it is. Returns whether a
// calendar was written.
dao::Result<bool> WriteDefaultCalendar(dao::Database& mainSI, int year, Qt::DayOfWeek firstDay = Qt::Sunday);

}  // namespace si::calendar
