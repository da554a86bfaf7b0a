/*
 * Looks up the working date's week in the MainSI year tables and fills a CurrentPeriod from it.
 * FindCurrentWeek picks the table and week number and reads that one row. When the row covers the
 * date, it copies the row's numbers and calls FindPreviousPeriodWeeks and FindCurrentClosingGroup
 * to fill the two week lists. Otherwise it writes an unassigned period on today's date. ReadRow
 * rejects a whole table when any 16-bit column overflows, and dates stay serial day numbers until
 * DateOf converts them.
 */
#include "calendar/current_week.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "calendar/calendar_tables.h"
#include "calendar/log.h"
#include "calendar/week_of_year.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "text/day_serial.h"
#include "text/number_text.h"

namespace si::calendar {

namespace {

using database::CurrentPeriod;

// Stands for an empty slot in the date lists and for any serial that DateFromDayNumber cannot
// convert.
const QDate kZeroDate(1899, 12, 30);

struct WeekRow {
  double startDate = 0;
  double endDate = 0;
  int closingReport = 0;
  int localPeriodWeek = 0;
  int localPeriodMonth = 0;
  int internationalWeek = 0;
};

// nullopt when a number of the row does not fit its 16-bit column (a table an older or foreign program
// wrote): no calendar has such a week, and the table is then taken as one that does not read.
std::optional<WeekRow> ReadRow(const dao::Recordset& rows, const QString& table) {
  const auto number = [&rows](const char* field) {
    auto v = rows.value(QString::fromLatin1(field));
    return v ? v->toDoubleOr(0) : 0.0;
  };
  WeekRow row;
  row.startDate = number("StartDate");
  row.endDate = number("EndDate");
  const std::pair<const char*, int*> whole[] = {{"ClosingReport", &row.closingReport},
                                                {"LocalPeriodWeek", &row.localPeriodWeek},
                                                {"LocalPeriodMonth", &row.localPeriodMonth},
                                                {"InternationalWeek", &row.internationalWeek}};
  for (const auto& [field, target] : whole) {
    const double value = number(field);
    // Each whole-number column must fit int16: 40000 in LocalPeriodMonth fails, and the caller
    // then treats the table as unreadable.
    const std::optional<std::int16_t> fits = text::ToInt16(value);
    if (!fits) {
      qCWarning(lcCalendar) << table << "holds" << text::NumberTextTrimmed(value) << "in" << field
                            << ", which is no 16-bit number: the table is not read";
      return std::nullopt;
    }
    *target = *fits;
  }
  return row;
}

// nullopt when the table does not open; an empty list when it has no such row.
std::optional<std::vector<WeekRow>> SelectWeek(dao::Database& db, const QString& table, int week) {
  dao::Query query(table);
  query.where("InternationalWeek = ?", {dao::Value(week)});
  auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows) return std::nullopt;
  std::vector<WeekRow> found;
  // Only the first matching row is read; further rows of the same week are ignored.
  if (!rows->eof()) {
    std::optional<WeekRow> row = ReadRow(*rows, table);
    if (!row) return std::nullopt;
    found.push_back(*row);
  }
  rows->close();
  return found;
}

// The rows of a period month; ordered by week when `ordered`, else in stored order.
std::optional<std::vector<WeekRow>> SelectMonth(dao::Database& db, const QString& table, int month,
                                                bool ordered) {
  dao::Query query(table);
  query.where("LocalPeriodMonth = ?", {dao::Value(month)});
  if (ordered) query.orderBy("InternationalWeek");
  auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows) return std::nullopt;
  std::vector<WeekRow> found;
  for (; !rows->eof(); (void)rows->moveNext()) {
    std::optional<WeekRow> row = ReadRow(*rows, table);
    // One row that does not read drops the whole month, not only that row.
    if (!row) return std::nullopt;
    found.push_back(*row);
  }
  rows->close();
  return found;
}

QString TwoDigits(int value) {
  // Pads to two digits and keeps the last two: 7 gives "07", 123 gives "23".
  return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')).right(2);
}

QDate DateOf(double serial) {
  return text::DateFromDayNumber(serial).value_or(kZeroDate);
}

int TableYear(const QString& table) {
  // The year is the table name's last four characters; non-digits there give 0.
  return table.right(4).toInt();
}

void EmptyClosingGroup(CurrentPeriod& period) {
  period.ClosingGroupPeriodCodes.fill(QString());
  period.ClosingGroupWeekStarts.fill(kZeroDate);
  period.ClosingGroupWeekEnds.fill(kZeroDate);
}

void EmptyPreviousWeeks(CurrentPeriod& period) {
  period.PreviousMonthPeriodCodes.fill(QString());
  period.PreviousMonthWeekStarts.fill(kZeroDate);
  period.PreviousMonthWeekEnds.fill(kZeroDate);
}

}  // namespace

bool HasAssignedWeek(const CurrentPeriod& period) {
  // Equal start and end dates mark the unassigned period that FindCurrentWeek writes.
  return period.StartDate != period.EndDate && period.LocalPeriodWeek != 0 && period.LocalPeriodMonth != 0;
}

void FindPreviousPeriodWeeks(dao::Database& mainSI, const QString& tableName, int month,
                             CurrentPeriod& period) {
  EmptyPreviousWeeks(period);
  // Month 0, as on an unassigned week, leaves the lists empty.
  if (month < 1) return;
  QString table = tableName;
  int previous = month - 1;
  // Month 1 of year Y's table reads month 12 of year Y-1's table.
  if (month == 1) {
    table = YearTableName(TableYear(tableName) - 1);
    previous = 12;
  }
  const auto rows = SelectMonth(mainSI, table, previous, false);
  if (!rows) return;
  const QString year = table.right(4);
  std::size_t n = 0;
  for (const WeekRow& row : *rows) {
    if (n == period.PreviousMonthPeriodCodes.size()) break;
    // The code joins year, stored month and stored week: year Y, month 3, week 2 gives Y0302.
    period.PreviousMonthPeriodCodes[n] =
        year + TwoDigits(row.localPeriodMonth) + TwoDigits(row.localPeriodWeek);
    period.PreviousMonthWeekStarts[n] = DateOf(row.startDate);
    period.PreviousMonthWeekEnds[n] = DateOf(row.endDate);
    ++n;
  }
}

void FindCurrentClosingGroup(dao::Database& mainSI, const QString& tableName, int week,
                             CurrentPeriod& period) {
  EmptyClosingGroup(period);
  // When no later closing week is found, the group ends at the current week's own end.
  double nextClosingEnd = period.EndDate;
  period.NextClosingWeekEnd = DateOf(period.EndDate);
  period.DayBeforeCurrentWeek = DateOf(period.StartDate - 1);
  // A current week that is itself a closing week (ClosingReport 1) skips the search, and its group
  // ends with it.
  if (period.ClosingReport != 1) {
    // From week 52 on, the next closing week is sought in month 1 of the next year's table.
    const bool nextYear = week >= 52;
    const QString searched = nextYear ? YearTableName(TableYear(tableName) + 1) : tableName;
    const auto rows = SelectMonth(mainSI, searched, nextYear ? 1 : period.LocalPeriodMonth, true);
    if (!rows) return;
    for (const WeekRow& row : *rows) {
      if (row.closingReport == 1 && row.endDate > period.EndDate) {
        nextClosingEnd = row.endDate;
        period.NextClosingWeekEnd = DateOf(row.endDate);
        break;
      }
    }
  }
  const auto group = SelectMonth(mainSI, tableName, period.LocalPeriodMonth, true);
  if (!group) return;
  const QString year = tableName.right(4);
  std::size_t n = 0;
  for (const WeekRow& row : *group) {
    // Rows are taken in week order up to the closing end. The week number comes from position, so
    // the third row gets "03" whatever its stored LocalPeriodWeek.
    if (row.endDate > nextClosingEnd || n == period.ClosingGroupPeriodCodes.size()) break;
    period.ClosingGroupPeriodCodes[n] =
        year + TwoDigits(period.LocalPeriodMonth) + TwoDigits(static_cast<int>(n) + 1);
    period.ClosingGroupWeekStarts[n] = DateOf(row.startDate);
    period.ClosingGroupWeekEnds[n] = DateOf(row.endDate);
    ++n;
  }
}

std::vector<int> LookupYears(const QDate& workingDate, Qt::DayOfWeek firstDay) {
  const int y = workingDate.year();
  const int w = WeekOfYear(workingDate, firstDay);
  // A December date in week 1 or week 52 and later gives {y, y+1}; any other date gives {y}.
  if (workingDate.month() == 12 && (w == 1 || w >= 52)) return {y, y + 1};
  return {y};
}

WeekLookup FindCurrentWeek(dao::Database& mainSI, const QDate& workingDate, CurrentPeriod& period,
                           Qt::DayOfWeek firstDay) {
  const int y = workingDate.year();
  const int m = workingDate.month();
  const int w = WeekOfYear(workingDate, firstDay);
  QString table = YearTableName(y);
  int k = w;
  if (m == 12 && w == 1) {
    // A December day counted in the next year's first week: the calendar may still keep it in week 52.
    const auto last = SelectWeek(mainSI, table, 52);
    if (!last) return WeekLookup::NoTable;
    if (last->empty()) return WeekLookup::NoRow;
    // A week-52 row ending on the 31st keeps the day in this year's week 52; otherwise week 1 of
    // the next year's table is read.
    if (DateOf(last->front().endDate).day() == 31) {
      k = 52;
    } else {
      table = YearTableName(y + 1);
    }
  }
  const auto found = SelectWeek(mainSI, table, k);
  if (!found) return WeekLookup::NoTable;
  if (found->empty()) return WeekLookup::NoRow;
  const WeekRow& row = found->front();
  const double today = text::DayNumber(workingDate);
  // The date is compared as a serial day, with the row's start and end both inclusive.
  if (row.startDate <= today && row.endDate >= today) {
    period.StartDate = row.startDate;
    period.EndDate = row.endDate;
    period.ClosingReport = row.closingReport;
    period.LocalPeriodWeek = row.localPeriodWeek;
    period.LocalPeriodMonth = static_cast<qint16>(row.localPeriodMonth);
    period.InternationalWeek = row.internationalWeek;
    // The previous period month is the one before the found week's own period month.
    FindPreviousPeriodWeeks(mainSI, table, row.localPeriodMonth, period);
    // w is passed, not k. A December day kept in week 52 still passes week 1, so the closing
    // search stays in this table.
    FindCurrentClosingGroup(mainSI, table, w, period);
    return WeekLookup::Found;
  }
  // A row that does not cover the date gives both dates as today, so HasAssignedWeek is false; the
  // two week lists keep their earlier contents.
  period.StartDate = today;
  period.EndDate = today;
  period.DayBeforeCurrentWeek = workingDate;
  period.NextClosingWeekEnd = workingDate;
  period.ClosingReport = 0;
  period.LocalPeriodWeek = 0;
  period.LocalPeriodMonth = 0;
  period.InternationalWeek = 0;
  return WeekLookup::Unassigned;
}

}  // namespace si::calendar
