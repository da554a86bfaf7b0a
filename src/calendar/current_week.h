#pragma once

#include <QDate>
#include <QString>

#include <vector>

#include "dao/database.h"
#include "database/current_period.h"

// The current-period look-up: finds the week of the working date in the year tables of MainSI and
// fills the CurrentPeriod from it, with the weeks of its period month up to the next closing week (the
// closing group) and the weeks of the previous period month.
namespace si::calendar {

enum class WeekLookup {
  Found,       // the date lies in an assigned or unassigned row: the period was set from it
  Unassigned,  // the row of its week does not contain the date: dates = the working date, numbers 0
  NoRow,       // the table has no row of that week (week 53, say): the period is unchanged
  NoTable,     // the year table does not open: the period is unchanged
};

// Sets `period` from the row of the working date's week (see WeekOfYear for the numbering). A
// December day counted in week 1 belongs to week 52 of its own year when that row ends on 31
// December, else to week 1 of the next year.
WeekLookup FindCurrentWeek(dao::Database& mainSI, const QDate& workingDate, database::CurrentPeriod& period,
                           Qt::DayOfWeek firstDay = Qt::Sunday);

// The years whose tables FindCurrentWeek may need to find the week of workingDate and its next
// closing week: its own year, and from week 52 of December on also the next year (a December day of
// week 1 reads week 52 of its own year, then week 1 of the next; a week 52 or 53 that does not close
// seeks its next closing in the next year). The previous-month list of January is not among them.
std::vector<int> LookupYears(const QDate& workingDate, Qt::DayOfWeek firstDay = Qt::Sunday);

// The weeks of period month `month` - 1 of tableName (for month 1: month 12 of the year before),
// in stored order, into the previous-month lists; a missing table leaves them empty.
void FindPreviousPeriodWeeks(dao::Database& mainSI, const QString& tableName, int month,
                             database::CurrentPeriod& period);

// DayBeforeCurrentWeek, NextClosingWeekEnd and the closing group of the current week (already in
// period) of tableName; week is the working date's WeekOfYear.
void FindCurrentClosingGroup(dao::Database& mainSI, const QString& tableName, int week,
                             database::CurrentPeriod& period);

// True when the period names a usable week: its dates differ and its local week and month are set.
bool HasAssignedWeek(const database::CurrentPeriod& period);

}  // namespace si::calendar
