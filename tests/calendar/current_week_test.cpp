#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar/calendar_fixture.h"
#include "calendar/calendar_tables.h"
#include "calendar/current_week.h"
#include "calendar/default_calendar.h"
#include "calendar/week_of_year.h"
#include "dao/recordset.h"
#include "support/warning_log.h"
#include "text/day_serial.h"

namespace si::calendar {
namespace {

using database::CurrentPeriod;
using testing::CalendarFiles;
using testing::Week;

class CurrentWeekTest : public ::testing::Test, protected CalendarFiles {
 protected:
  dao::Database db = mainSI();
  CurrentPeriod period;

  WeekLookup find(const QDate& workingDate) { return FindCurrentWeek(db, workingDate, period); }
  static double serial(const QDate& d) { return text::DayNumber(d); }
  std::vector<QString> group() const {
    return {period.ClosingGroupPeriodCodes.begin(), period.ClosingGroupPeriodCodes.end()};
  }
  std::vector<QString> previous() const {
    return {period.PreviousMonthPeriodCodes.begin(), period.PreviousMonthPeriodCodes.end()};
  }
};

TEST_F(CurrentWeekTest, DefaultCalendarGivesTheWeekItsGroupAndThePreviousMonth) {
  ASSERT_EQ(WriteDefaultCalendar(db, 2025).valueOr(false), true);
  ASSERT_EQ(WriteDefaultCalendar(db, 2024).valueOr(false), true);

  // Wednesday 12 March 2025: week 11 (9 to 15 March), the third week of period month 3 (weeks 9-13).
  ASSERT_EQ(find(QDate(2025, 3, 12)), WeekLookup::Found);
  EXPECT_TRUE(HasAssignedWeek(period));
  EXPECT_EQ(period.StartDate, serial(QDate(2025, 3, 9)));
  EXPECT_EQ(period.EndDate, serial(QDate(2025, 3, 15)));
  EXPECT_EQ(period.ClosingReport, 0);
  EXPECT_EQ(period.LocalPeriodWeek, 3);
  EXPECT_EQ(period.LocalPeriodMonth, 3);
  EXPECT_EQ(period.InternationalWeek, 11);
  EXPECT_EQ(period.DayBeforeCurrentWeek, QDate(2025, 3, 8));
  EXPECT_EQ(period.NextClosingWeekEnd, QDate(2025, 3, 29)) << "the fifth week closes the month";
  EXPECT_EQ(group(), (std::vector<QString>{"20250301", "20250302", "20250303", "20250304", "20250305"}));
  EXPECT_EQ(period.ClosingGroupWeekStarts[0], QDate(2025, 2, 23));
  EXPECT_EQ(period.ClosingGroupWeekEnds[4], QDate(2025, 3, 29));
  EXPECT_EQ(previous(), (std::vector<QString>{"20250201", "20250202", "20250203", "20250204", ""}));
  EXPECT_EQ(period.PreviousMonthWeekStarts[4], QDate(1899, 12, 30)) << "an empty entry holds day 0";

  // January: the previous period month is month 12 of the year before, with that year in its codes.
  ASSERT_EQ(find(QDate(2025, 1, 8)), WeekLookup::Found);
  EXPECT_EQ(period.LocalPeriodMonth, 1);
  EXPECT_EQ(previous(), (std::vector<QString>{"20241201", "20241202", "20241203", "20241204", "20241205"}));
  EXPECT_EQ(group(), (std::vector<QString>{"20250101", "20250102", "20250103", "20250104", ""}));

  // A closing week ends its own group.
  ASSERT_EQ(find(QDate(2025, 1, 25)), WeekLookup::Found);
  EXPECT_EQ(period.ClosingReport, 1);
  EXPECT_EQ(period.NextClosingWeekEnd, QDate(2025, 1, 25));
}

TEST_F(CurrentWeekTest, DefaultCalendarIsWrittenOnce) {
  struct Case {
    int year;
    QDate firstStart;
    std::vector<int> weeksPerMonth;  // index 0 unused
  };
  const Case cases[] = {
      {2026, QDate(2025, 12, 28), {0, 4, 4, 5, 4, 4, 5, 4, 4, 5, 4, 4, 5}},
      // 53 weeks: period month 11 takes the extra one, no month holds more than five.
      {2028, QDate(2027, 12, 26), {0, 4, 4, 5, 4, 4, 5, 4, 4, 5, 4, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    ASSERT_EQ(WriteDefaultCalendar(db, c.year).valueOr(false), true);
    auto rows = db.openRecordset(YearTableName(c.year));
    ASSERT_TRUE(rows.ok());
    std::vector<int> weeksPerMonth(13, 0);
    int closings = 0;
    int week = 0;
    int lastMonth = 0;
    QDate expectedStart = c.firstStart;
    for (; !rows->eof(); (void)rows->moveNext()) {
      ++week;
      EXPECT_EQ(rows->value(QStringLiteral("InternationalWeek"))->toLongOr(0), week);
      EXPECT_EQ(rows->value(QStringLiteral("StartDate"))->toDoubleOr(0), serial(expectedStart));
      EXPECT_EQ(rows->value(QStringLiteral("EndDate"))->toDoubleOr(0), serial(expectedStart.addDays(6)));
      const int month = rows->value(QStringLiteral("LocalPeriodMonth"))->toLongOr(0);
      ASSERT_TRUE(month >= 1 && month <= 12);
      EXPECT_GE(month, lastMonth);
      lastMonth = month;
      ++weeksPerMonth[month];
      EXPECT_EQ(rows->value(QStringLiteral("LocalPeriodWeek"))->toLongOr(0), weeksPerMonth[month]);
      const int closing = rows->value(QStringLiteral("ClosingReport"))->toLongOr(0);
      EXPECT_EQ(closing, weeksPerMonth[month] == c.weeksPerMonth[month] ? 1 : 0) << "week " << week;
      closings += closing;
      expectedStart = expectedStart.addDays(7);
    }
    rows->close();
    EXPECT_EQ(week, WeeksInYear(c.year));
    EXPECT_EQ(closings, 12);
    EXPECT_EQ(weeksPerMonth, c.weeksPerMonth);
    EXPECT_EQ(WriteDefaultCalendar(db, c.year).valueOr(true), false) << "an existing calendar stays";
  }
}

// Each day with only the default calendars of LookupYears in a fresh MainSI: the week, its row and its
// closing group are found; a missing year or week would give NoTable or NoRow (the refusal).
TEST(DefaultCalendarTurnOfYearTest, LookupYearsHoldEveryDayOfTheTurnOfTheYear) {
  struct Case {
    QDate day;
    std::vector<int> years;  // LookupYears
    int tableYear;           // the year in the period codes
    int week;
    QDate start;
    int month;
    int place;
    bool closing;
  };
  const Case cases[] = {
      {QDate(2026, 12, 19), {2026}, 2026, 51, QDate(2026, 12, 13), 12, 4, false},
      {QDate(2026, 12, 26), {2026, 2027}, 2026, 52, QDate(2026, 12, 20), 12, 5, true},
      // The last Sunday of December starts week 1 of the next year; week 52 of 2026 is read first.
      {QDate(2026, 12, 27), {2026, 2027}, 2027, 1, QDate(2026, 12, 27), 1, 1, false},
      {QDate(2026, 12, 28), {2026, 2027}, 2027, 1, QDate(2026, 12, 27), 1, 1, false},
      {QDate(2026, 12, 31), {2026, 2027}, 2027, 1, QDate(2026, 12, 27), 1, 1, false},
      {QDate(2027, 1, 1), {2027}, 2027, 1, QDate(2026, 12, 27), 1, 1, false},
      {QDate(2027, 1, 3), {2027}, 2027, 2, QDate(2027, 1, 3), 1, 2, false},
      {QDate(2027, 12, 26), {2027, 2028}, 2028, 1, QDate(2027, 12, 26), 1, 1, false},
      // 2028 has 53 weeks: week 52 no longer closes, week 53 closes period month 12.
      {QDate(2028, 11, 25), {2028}, 2028, 48, QDate(2028, 11, 19), 11, 5, true},
      {QDate(2028, 12, 17), {2028, 2029}, 2028, 52, QDate(2028, 12, 17), 12, 4, false},
      {QDate(2028, 12, 24), {2028, 2029}, 2028, 53, QDate(2028, 12, 24), 12, 5, true},
      {QDate(2028, 12, 30), {2028, 2029}, 2028, 53, QDate(2028, 12, 24), 12, 5, true},
      {QDate(2028, 12, 31), {2028, 2029}, 2029, 1, QDate(2028, 12, 31), 1, 1, false},
      {QDate(2029, 1, 1), {2029}, 2029, 1, QDate(2028, 12, 31), 1, 1, false},
      {QDate(2022, 12, 25), {2022, 2023}, 2022, 53, QDate(2022, 12, 25), 12, 5, true},
      // Week 53 of 2033 ends on 31 December; 2034 starts with its week 1 on 1 January.
      {QDate(2033, 12, 31), {2033, 2034}, 2033, 53, QDate(2033, 12, 25), 12, 5, true},
      {QDate(2034, 1, 1), {2034}, 2034, 1, QDate(2034, 1, 1), 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(LookupYears(c.day), c.years);
    CalendarFiles files;
    dao::Database main = files.mainSI();
    for (int year : LookupYears(c.day)) ASSERT_EQ(WriteDefaultCalendar(main, year).valueOr(false), true);
    CurrentPeriod p;
    ASSERT_EQ(FindCurrentWeek(main, c.day, p), WeekLookup::Found);
    EXPECT_TRUE(HasAssignedWeek(p));
    EXPECT_EQ(p.InternationalWeek, c.week);
    EXPECT_EQ(p.StartDate, text::DayNumber(c.start));
    EXPECT_EQ(p.EndDate, text::DayNumber(c.start.addDays(6)));
    EXPECT_EQ(p.LocalPeriodMonth, c.month);
    EXPECT_EQ(p.LocalPeriodWeek, c.place);
    EXPECT_EQ(p.ClosingReport, c.closing ? 1 : 0);
    // The server's period tables are named after the current week's entry of the group.
    const QString code = QStringLiteral("%1%2%3")
                             .arg(c.tableYear)
                             .arg(c.month, 2, 10, QLatin1Char('0'))
                             .arg(c.place, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(p.ClosingGroupPeriodCodes[static_cast<std::size_t>(c.place - 1)], code);
    EXPECT_GE(p.NextClosingWeekEnd, c.start.addDays(6));
    main.close();
  }
}

// Every day of years of 52 and 53 weeks (2022, 2028, 2033, 2039, 2044; 2044 a leap year beginning on a
// Friday) has an assigned row once the default calendars of its LookupYears are written.
TEST(DefaultCalendarTurnOfYearTest, EveryDayOfManyYearsHasAnAssignedWeek) {
  for (int year = 2020; year <= 2045; ++year) {
    CalendarFiles files;
    dao::Database main = files.mainSI();
    for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1)) {
      SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
      for (int needed : LookupYears(day)) ASSERT_TRUE(WriteDefaultCalendar(main, needed).ok());
      CurrentPeriod p;
      ASSERT_EQ(FindCurrentWeek(main, day, p), WeekLookup::Found);
      ASSERT_TRUE(HasAssignedWeek(p));
      EXPECT_LE(p.StartDate, text::DayNumber(day));
      EXPECT_GE(p.EndDate, text::DayNumber(day));
      EXPECT_FALSE(p.ClosingGroupPeriodCodes[static_cast<std::size_t>(p.LocalPeriodWeek - 1)].isEmpty());
    }
    main.close();
  }
}

TEST_F(CurrentWeekTest, AnUnassignedRowGivesTheWorkingDateAndZeros) {
  // Row 11 exists but its dates (filled on another day) do not hold the working date.
  writeYear(db, YearTableName(2025), {{11, QDate(2025, 2, 1), 1}});
  period.ClosingGroupPeriodCodes[0] = QStringLiteral("20250201");
  ASSERT_EQ(find(QDate(2025, 3, 12)), WeekLookup::Unassigned);
  const double today = serial(QDate(2025, 3, 12));
  EXPECT_EQ(period.StartDate, today);
  EXPECT_EQ(period.EndDate, today);
  EXPECT_EQ(period.DayBeforeCurrentWeek, QDate(2025, 3, 12));
  EXPECT_EQ(period.NextClosingWeekEnd, QDate(2025, 3, 12));
  EXPECT_EQ(period.LocalPeriodWeek, 0);
  EXPECT_EQ(period.LocalPeriodMonth, 0);
  EXPECT_EQ(period.InternationalWeek, 0);
  EXPECT_FALSE(HasAssignedWeek(period));
  EXPECT_EQ(period.ClosingGroupPeriodCodes[0], QStringLiteral("20250201")) << "the group is kept";

  // A row filled on this very day holds it but names no period month.
  writeYear(db, YearTableName(2026), {{11, QDate(2026, 3, 11), 1}});
  ASSERT_EQ(find(QDate(2026, 3, 11)), WeekLookup::Found);
  EXPECT_FALSE(HasAssignedWeek(period));
}

// A year table an older or foreign program wrote may hold numbers no 16-bit column holds. A row with one
// is no week of any calendar: the week's own row leaves the period as it was, as a table that does not
// read; a row of its period month leaves the closing group empty, so nothing is posted into a week named
// from it. Either is logged with the column and the number.
TEST_F(CurrentWeekTest, ARowHoldingANumberNoCalendarHasIsNotTaken) {
  struct Case {
    const char* field;
    double value;
    const char* shown;
    int week;  // the row that holds it: 11 is the working date's own
  };
  const Case cases[] = {
      {"ClosingReport", 1e300, "1E+300", 11},     {"LocalPeriodWeek", -1e300, "-1E+300", 11},
      {"LocalPeriodMonth", 40000, "40000", 11},   {"LocalPeriodWeek", 32768, "32768", 11},
      {"InternationalWeek", 1e300, "1E+300", 13}, {"ClosingReport", -40000, "-40000", 12},
  };
  const QString table = YearTableName(2025);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.shown);
    (void)db.dropTable(table);
    // The table as another program made it: every number a Double.
    ASSERT_TRUE(db.execute(QStringLiteral("CREATE TABLE ") + table +
                           QStringLiteral(
                               " (Week Double, StartDate Double, EndDate Double, ClosingReport Double, "
                               "LocalPeriodWeek Double, LocalPeriodMonth Double, InternationalWeek Double)"))
                    .ok());
    auto rows = db.openRecordset(table);
    ASSERT_TRUE(rows.ok());
    for (const Week& w : Weeks(10, 13, QDate(2025, 3, 2), 3)) {
      const auto number = [&](const char* field, double value) {
        return dao::Value::dbl(w.week == c.week && QLatin1String(field) == QLatin1String(c.field) ? c.value
                                                                                                  : value);
      };
      ASSERT_TRUE(rows->addNew().ok());
      ASSERT_TRUE(rows->setValue(QStringLiteral("StartDate"), dao::Value::dbl(serial(w.start))).ok());
      ASSERT_TRUE(
          rows->setValue(QStringLiteral("EndDate"), dao::Value::dbl(serial(w.start.addDays(6)))).ok());
      ASSERT_TRUE(
          rows->setValue(QStringLiteral("ClosingReport"), number("ClosingReport", w.week == 13)).ok());
      ASSERT_TRUE(rows->setValue(QStringLiteral("LocalPeriodWeek"), number("LocalPeriodWeek", w.place)).ok());
      ASSERT_TRUE(
          rows->setValue(QStringLiteral("LocalPeriodMonth"), number("LocalPeriodMonth", w.month)).ok());
      ASSERT_TRUE(
          rows->setValue(QStringLiteral("InternationalWeek"), number("InternationalWeek", w.week)).ok());
      ASSERT_TRUE(rows->update().ok());
    }
    rows->close();

    period = CurrentPeriod();
    period.StartDate = 1234;
    test::WarningLog warnings;
    if (c.week == 11) {
      EXPECT_EQ(find(QDate(2025, 3, 12)), WeekLookup::NoTable);
      EXPECT_EQ(period.StartDate, 1234);
      EXPECT_EQ(period.LocalPeriodWeek, 0);
    } else {
      EXPECT_EQ(find(QDate(2025, 3, 12)), WeekLookup::Found);
      EXPECT_EQ(period.LocalPeriodWeek, 2);
      EXPECT_EQ(group(), std::vector<QString>(period.ClosingGroupPeriodCodes.size()));
    }
    EXPECT_TRUE(warnings.holds({QLatin1String(c.field), QLatin1String(c.shown)}))
        << warnings.lines().join(QLatin1Char('\n')).toStdString();
  }
}

TEST_F(CurrentWeekTest, MissingTablesAndRowsLeaveThePeriodAsItWas) {
  writeYear(db, YearTableName(2022), Weeks(1, 52, QDate(2021, 12, 26), 1));
  period.LocalPeriodWeek = 4;
  period.StartDate = 1234;
  // 31 December 2022 is counted in week 53: no row.
  EXPECT_EQ(find(QDate(2022, 12, 31)), WeekLookup::NoRow);
  EXPECT_EQ(find(QDate(2023, 6, 1)), WeekLookup::NoTable);
  // A December day of week 1 needs week 52 of its own table first.
  EXPECT_EQ(find(QDate(2021, 12, 30)), WeekLookup::NoTable);
  EXPECT_EQ(period.LocalPeriodWeek, 4);
  EXPECT_EQ(period.StartDate, 1234);
}

TEST_F(CurrentWeekTest, DecemberDaysOfWeekOneFollowWeek52OfTheirYear) {
  // 30 December 2025 is in week 1 (the week of 1 January 2026).
  struct Case {
    QDate week52Start;
    int week52Days;
    double expectedStart;
    QString expectedCode;
  };
  const Case cases[] = {
      // Week 52 ends on 31 December: it is the current week.
      {QDate(2025, 12, 25), 7, serial(QDate(2025, 12, 25)), QStringLiteral("20251201")},
      // Week 52 ends on 27 December: week 1 of 2026 is current.
      {QDate(2025, 12, 21), 7, serial(QDate(2025, 12, 28)), QStringLiteral("20260101")},
  };
  for (const Case& c : cases) {
    CalendarFiles files;
    dao::Database main = files.mainSI();
    files.writeYear(main, YearTableName(2025), {{52, c.week52Start, c.week52Days, 12, 1, true}});
    files.writeYear(main, YearTableName(2026), {{1, QDate(2025, 12, 28), 7, 1, 1, true}});
    CurrentPeriod p;
    ASSERT_EQ(FindCurrentWeek(main, QDate(2025, 12, 30), p), WeekLookup::Found);
    EXPECT_EQ(p.StartDate, c.expectedStart);
    EXPECT_EQ(p.ClosingGroupPeriodCodes[0], c.expectedCode);
  }
}

TEST_F(CurrentWeekTest, ANonClosingWeek52LooksForItsClosingInTheNextYear) {
  // Period month 12 of 2025: weeks 49-52 (30 November to 27 December), none closing; 2026 closes its
  // period month 1 with week 2 (4 to 10 January).
  writeYear(db, YearTableName(2025), Weeks(49, 52, QDate(2025, 11, 30), 12));
  writeYear(db, YearTableName(2026),
            {{1, QDate(2025, 12, 28), 7, 1, 1, false}, {2, QDate(2026, 1, 4), 7, 1, 2, true}});
  ASSERT_EQ(find(QDate(2025, 12, 24)), WeekLookup::Found);
  EXPECT_EQ(period.InternationalWeek, 52);
  EXPECT_EQ(period.NextClosingWeekEnd, QDate(2026, 1, 10));
  EXPECT_EQ(group(), (std::vector<QString>{"20251201", "20251202", "20251203", "20251204", ""}));
}

TEST_F(CurrentWeekTest, GroupEndsWithTheNextClosingWeekAndPreviousMonthFollowsTheWeeksOwnMonth) {
  // Period month 1 has weeks 1-5; period month 2 has weeks 6-11 and runs into March, its third week
  // (week 8) a closing week.
  std::vector<Week> weeks = Weeks(1, 5, QDate(2024, 12, 29), 1);
  for (int k = 6; k <= 11; ++k) {
    weeks.push_back({k, QDate(2025, 2, 2).addDays(7 * (k - 6)), 7, 2, k - 5, k == 8});
  }
  writeYear(db, YearTableName(2025), weeks);

  // Week 7 (9 to 15 February): the group runs to the closing week 8, the third of the month.
  ASSERT_EQ(find(QDate(2025, 2, 12)), WeekLookup::Found);
  EXPECT_EQ(period.NextClosingWeekEnd, QDate(2025, 2, 22));
  EXPECT_EQ(group(), (std::vector<QString>{"20250201", "20250202", "20250203", "", ""}));
  EXPECT_EQ(period.ClosingGroupWeekEnds[3], QDate(1899, 12, 30));

  // Week 11 (9 to 15 March) still belongs to period month 2: the previous month is period month 1,
  // not the calendar month before March.
  ASSERT_EQ(find(QDate(2025, 3, 12)), WeekLookup::Found);
  EXPECT_EQ(period.LocalPeriodMonth, 2);
  EXPECT_EQ(previous(), (std::vector<QString>{"20250101", "20250102", "20250103", "20250104", "20250105"}));
}

}  // namespace
}  // namespace si::calendar
