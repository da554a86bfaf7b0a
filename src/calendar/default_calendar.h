#pragma once

#include <QDate>

#include "dao/database.h"

// A calendar for an unattended installation: Year<yyyy> with the weeks 1..52 of the year (see
// WeekOfYear), grouped into twelve period months of 4, 4 and 5 weeks in each quarter, the last week of
// every period month a closing week. A year whose numbering has a week 53 keeps it unassigned (no row).
namespace si::calendar {

// Writes the table of `year` into MainSI when it is missing or has no row, in one transaction; an
// existing table with rows is left as it is. Returns whether a calendar was written.
dao::Result<bool> WriteDefaultCalendar(dao::Database& mainSI, int year, Qt::DayOfWeek firstDay = Qt::Sunday);

}  // namespace si::calendar
