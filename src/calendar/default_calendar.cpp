/*
 * Builds the default week calendar of one year in its MainSI year table. WriteDefaultCalendar
 * opens a transaction and looks at the table first: a table some week of which already has a
 * period month is kept. Otherwise the table is created or recreated as needed, then filled with
 * one row per week through AddWeek, and the transaction is committed. Week counts come from
 * kMonthWeeks, and month 11 gets one more week when the year has 53.
 */
#include "calendar/default_calendar.h"

#include <array>
#include <utility>

#include "calendar/calendar_tables.h"
#include "calendar/log.h"
#include "calendar/week_of_year.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/transaction.h"
#include "text/day_serial.h"

namespace si::calendar {

namespace {

// Weeks of each period month: 4, 4 and 5 in every quarter.
constexpr std::array<int, 12> kMonthWeeks{4, 4, 5, 4, 4, 5, 4, 4, 5, 4, 4, 5};
// The period month that takes week 53: month 12 already has the most weeks a period month may hold.
constexpr std::size_t kMonthOfWeek53 = 10;

// Adds one row and fills all six fields before update stores it; the first failing step's status
// is returned and the rest are skipped. EndDate is start plus 6 days, so each row covers exactly
// seven days.
dao::Status AddWeek(dao::Recordset& rows, const QDate& start, int week, int month, int place, bool closing) {
  const std::pair<const char*, dao::Value> values[] = {
      {"StartDate", dao::Value::date(text::DayNumber(start))},
      {"EndDate", dao::Value::date(text::DayNumber(start.addDays(6)))},
      {"ClosingReport", dao::Value(closing ? 1 : 0)},
      {"LocalPeriodWeek", dao::Value(place)},
      {"LocalPeriodMonth", dao::Value(month)},
      {"InternationalWeek", dao::Value(week)},
  };
  if (dao::Status added = rows.addNew(); !added) return added;
  for (const auto& [field, value] : values) {
    if (dao::Status set = rows.setValue(QString::fromLatin1(field), value); !set) return set;
  }
  return rows.update();
}

// Whether the table gives any week a period month, as the calendar window or a default calendar does.
dao::Result<bool> AssignsAWeek(dao::Database& mainSI, const QString& table) {
  dao::Query query(table);
  // Only the first matching row is fetched, because any row at all answers the question; eof then
  // means no week has LocalPeriodMonth of 1 or more.
  query.where("LocalPeriodMonth >= 1").firstRow();
  auto assigned = mainSI.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!assigned) return assigned.error();
  const bool found = !assigned->eof();
  assigned->close();
  return found;
}

}  // namespace

// An early return leaves the transaction without a commit. A false result only means a table that
// assigns a week was found.
dao::Result<bool> WriteDefaultCalendar(dao::Database& mainSI, int year, Qt::DayOfWeek firstDay) {
  const QString table = YearTableName(year);
  auto tx = mainSI.beginTransaction();
  if (!tx) return tx.error();
  auto existing = mainSI.openRecordset(table);
  // A table that opens but has no rows is filled as it stands, without being dropped.
  if (existing) {
    const bool empty = existing->eof();
    // The emptiness probe is closed before AssignsAWeek opens its own query and before the table
    // may be dropped.
    existing->close();
    if (!empty) {
      dao::Result<bool> assigned = AssignsAWeek(mainSI, table);
      if (!assigned) return assigned.error();
      if (*assigned) return false;
      // The calendar window saves a year it only showed with every week unassigned: no calendar.
      qCInfo(lcCalendar).noquote() << table << "assigns no week: the default calendar takes its place";
      if (dao::Status dropped = mainSI.dropTable(table); !dropped) return dropped.error();
      if (dao::Status created = CreateYearTable(mainSI, table); !created) return created.error();
    }
  } else if (existing.error().code == dao::ErrorCode::NoSuchTable) {
    if (dao::Status created = CreateYearTable(mainSI, table); !created) return created.error();
  } else {
    return existing.error();
  }
  auto rows = mainSI.openRecordset(table);
  if (!rows) return rows.error();

  std::array<int, 12> monthWeeks = kMonthWeeks;
  // Index 10 is period month 11. In a 53-week year the last quarter becomes 4, 5 and 5, and the
  // total becomes 52 + 1 = 53.
  if (WeeksInYear(year, firstDay) == 53) ++monthWeeks[kMonthOfWeek53];
  const QDate firstWeek = WeekStart(QDate(year, 1, 1), firstDay);
  int week = 1;
  for (int month = 1; month <= 12; ++month) {
    const int weeks = monthWeeks[static_cast<std::size_t>(month - 1)];
    for (int place = 1; place <= weeks; ++place, ++week) {
      // Week n starts 7*(n-1) days after the first week's start; for example, week 14 begins 91
      // days after it.
      const QDate start = firstWeek.addDays(7 * (week - 1));
      // The last place of a month is its closing week. Month 3 holds weeks 9 to 13, so week 13 is
      // marked closing.
      if (dao::Status added = AddWeek(*rows, start, week, month, place, place == weeks); !added) {
        return added.error();
      }
    }
  }
  rows->close();
  if (dao::Status committed = tx->commit(); !committed) return committed.error();
  return true;
}

}  // namespace si::calendar
