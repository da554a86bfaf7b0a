#include <gtest/gtest.h>

#include <map>

#include "calendar/calendar_fixture.h"
#include "calendar/calendar_tables.h"
#include "calendar/calendar_validations.h"
#include "calendar/week_editor.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "text/day_serial.h"

namespace si::calendar {
namespace {

using testing::CalendarFiles;
using testing::Week;

const QDate kWeek1Of2026(2025, 12, 28);  // Sunday weeks: week n of 2026 starts here + 7(n-1)
const QString kSevenDays = QStringLiteral("You must Select 7 days in a week. Please retry.");
const QString kBoundary =
    QStringLiteral("First-Week or Last-Week of the year must be in range 4-11 days a week. Please retry.");
const QString kTaken = QStringLiteral(
    "Your Date Selection is currently being used by QOV-System. Please select other date-range.");
const QString kNotContinued =
    QStringLiteral("Your selected Date-Range must be continued from Previous-Week EndDate.");
const QString kFiveWeeks = QStringLiteral("You can assign at most 5 (five) weeks for each Period-Month.");
const QString kTitle = QStringLiteral("Error Message by Marvane Corporation");

struct StoredWeek {
  QDate start, end;
  int closing = 0, place = 0, month = 0;
  bool operator==(const StoredWeek&) const = default;
};

void PrintTo(const StoredWeek& w, std::ostream* os) {
  *os << w.start.toString(Qt::ISODate).toStdString() << ".." << w.end.toString(Qt::ISODate).toStdString()
      << " month " << w.month << " place " << w.place << " closing " << w.closing;
}

StoredWeek ReadStored(const dao::Recordset& rows) {
  const auto date = [&](const char* f) {
    return *text::DateFromDayNumber(rows.value(QString::fromLatin1(f))->toDoubleOr(0));
  };
  const auto number = [&](const char* f) { return rows.value(QString::fromLatin1(f))->toLongOr(-1); };
  return {date("StartDate"), date("EndDate"), number("ClosingReport"), number("LocalPeriodWeek"),
          number("LocalPeriodMonth")};
}

class WeekEditorTest : public ::testing::Test, protected CalendarFiles {
 protected:
  // Saved 2026: period month 1 = weeks 1-4, month 2 = weeks 5-8 (week 8 closing, ending 24 Feb), the
  // rest unassigned; the working copy is the same.
  void writeSaved2026(const QDate& workingDate) {
    dao::Database db = mainSI();
    std::vector<Week> weeks = Weeks(1, 4, kWeek1Of2026, 1);
    for (Week w : Weeks(5, 8, kWeek1Of2026.addDays(28), 2)) weeks.push_back(w);
    weeks.back().days = 10;
    weeks.back().closing = true;
    for (int k = 9; k <= 52; ++k) weeks.push_back({k, workingDate, 1, 0, 0, false});
    writeYear(db, YearTableName(2026), weeks);
    writeYear(db, WorkingCopyName(2026), weeks);
  }

  std::unique_ptr<WeekEditor> editor(const QDate& workingDate) {
    auto e = std::make_unique<WeekEditor>(*f.protocol, f.prompter, workingDate);
    e->findLastAssignedWeekEnd();
    e->ensureYearTable();
    return e;
  }

  std::optional<StoredWeek> row(const QString& table, int week) {
    dao::Database db = mainSI();
    dao::Query query(table);
    query.where("InternationalWeek = ?", {dao::Value(week)});
    auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
    if (!rows.ok() || rows->eof()) return std::nullopt;
    return ReadStored(*rows);
  }

  // The assigned rows (LocalPeriodMonth not 0) of the working copies and saved tables of `year` and the
  // years either side, by table and InternationalWeek.
  std::map<std::pair<std::string, int>, StoredWeek> assignedAround(int year) {
    dao::Database db = mainSI();
    std::map<std::pair<std::string, int>, StoredWeek> found;
    for (int y = year - 1; y <= year + 1; ++y) {
      for (const QString& table : {WorkingCopyName(y), YearTableName(y)}) {
        auto rows = db.openRecordset(table);
        if (!rows.ok()) continue;
        for (; !rows->eof(); (void)rows->moveNext()) {
          const StoredWeek w = ReadStored(*rows);
          if (w.month != 0)
            found[{table.toStdString(), rows->value(QStringLiteral("InternationalWeek"))->toLongOr(-1)}] = w;
        }
        rows->close();
      }
    }
    return found;
  }

  qint64 rowCount(const QString& table) {
    dao::Database db = mainSI();
    auto rows = db.openRecordset(table);
    if (!rows.ok()) return -1;
    return *rows->recordCount();
  }

  QString lastMessage() const {
    return f.prompter.shown().isEmpty() ? QString() : f.prompter.shown().back().text;
  }
};

struct RangeCase {
  const char* name;
  QDate first, last;
  int gridRow;
  RangeOutcome outcome;
  QString message;  // empty: none shown
  QString title;
};

TEST_F(WeekEditorTest, ChosenRangesAreRefusedInRuleOrderWithTheirMessages) {
  const QDate today(2026, 1, 1);
  writeSaved2026(today);
  const std::vector<RangeCase> cases = {
      {"one day", {2026, 3, 1}, {2026, 3, 1}, 1, RangeOutcome::Ignored, {}, {}},
      {"start before today",
       {2025, 12, 21},
       {2025, 12, 27},
       1,
       RangeOutcome::Refused,
       QStringLiteral("You must select date after/greater than to day."),
       {}},
      {"6 days", {2026, 3, 1}, {2026, 3, 6}, 1, RangeOutcome::Refused, kSevenDays, kTitle},
      {"8 days", {2026, 3, 1}, {2026, 3, 8}, 1, RangeOutcome::Refused, kSevenDays, kTitle},
      {"3 days in a boundary week",
       {2026, 12, 27},
       {2026, 12, 29},
       1,
       RangeOutcome::Refused,
       kBoundary,
       kTitle},
      {"12 days in a boundary week",
       {2026, 12, 27},
       {2027, 1, 7},
       1,
       RangeOutcome::Refused,
       kBoundary,
       kTitle},
      {"heading row", {2026, 3, 1}, {2026, 3, 7}, 0, RangeOutcome::Ignored, {}, {}},
      {"another weekday",
       {2026, 3, 2},
       {2026, 3, 8},
       1,
       RangeOutcome::Refused,
       QStringLiteral("You must select Date-Range start from Sunday."),
       {}},
      {"a saved week", {2026, 1, 4}, {2026, 1, 10}, 1, RangeOutcome::Refused, kTaken, {}},
      {"a gap after the previous week",
       {2026, 2, 22},
       {2026, 2, 28},
       1,
       RangeOutcome::Refused,
       kNotContinued,
       {}},
      {"last-week rule",
       {2026, 3, 1},
       {2026, 3, 7},
       1,
       RangeOutcome::Refused,
       QStringLiteral("Your Date-Range Selection must be next day after 24 Feb 2026"),
       {}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = editor(today);
    e->showChosenYear(2026, 3);
    const int before = f.prompter.shown().size();
    EXPECT_EQ(e->doubleClick(c.first, c.last, c.gridRow), c.outcome);
    if (c.message.isEmpty()) {
      EXPECT_EQ(f.prompter.shown().size(), before);
    } else {
      ASSERT_EQ(f.prompter.shown().size(), before + 1);
      EXPECT_EQ(lastMessage(), c.message);
      EXPECT_EQ(f.prompter.shown().back().title, c.title);
    }
    EXPECT_TRUE(e->grid()[0].empty());
  }
  // Nothing of the refusals reached a table.
  EXPECT_EQ(row(WorkingCopyName(2026), 10)->month, 0);
  EXPECT_EQ(rowCount(YearTableName(2026)), 52);
}

TEST_F(WeekEditorTest, WeeksOfAPeriodMonthFollowOneAnotherAndRowFiveStoresTheNextLocalWeek) {
  const QDate today(2026, 1, 1);
  writeSaved2026(today);
  auto e = editor(today);
  e->showChosenYear(2026, 3);
  // 8 or more days after the last saved week passes the last-week rule; the previous week is unassigned.
  ASSERT_EQ(e->doubleClick({2026, 3, 8}, {2026, 3, 14}, 1), RangeOutcome::Stored);
  // The next week must start the day after: a later one is refused.
  EXPECT_EQ(e->doubleClick({2026, 3, 22}, {2026, 3, 28}, 2), RangeOutcome::Refused);
  EXPECT_EQ(lastMessage(), kNotContinued);
  // Double-clicking row V stores the next local week: II in row II, then III in row III.
  ASSERT_EQ(e->doubleClick({2026, 3, 15}, {2026, 3, 21}, 5), RangeOutcome::Stored);
  ASSERT_EQ(e->doubleClick({2026, 3, 22}, {2026, 3, 28}, 5), RangeOutcome::Stored);
  EXPECT_EQ(e->grid()[2].start, QDate(2026, 3, 22));
  EXPECT_TRUE(e->grid()[3].empty());
  EXPECT_TRUE(e->grid()[4].empty());
  EXPECT_EQ(e->grid()[2].panelCaption(), QStringLiteral("No"));
  EXPECT_TRUE(e->grid()[2].panelEnabled);
  const auto third = row(WorkingCopyName(2026), 13);
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(third->place, 3);
  EXPECT_EQ(third->month, 3);
  EXPECT_EQ(third->closing, 0);
  EXPECT_EQ(third->start, QDate(2026, 3, 22));
  EXPECT_EQ(third->end, QDate(2026, 3, 28));
  // The saved table is untouched until Save-Exit.
  EXPECT_EQ(row(YearTableName(2026), 13)->month, 0);

  // Weeks IV and V, then a sixth is refused.
  ASSERT_EQ(e->doubleClick({2026, 3, 29}, {2026, 4, 4}, 1), RangeOutcome::Stored);
  ASSERT_EQ(e->doubleClick({2026, 4, 5}, {2026, 4, 11}, 1), RangeOutcome::Stored);
  EXPECT_EQ(e->doubleClick({2026, 4, 12}, {2026, 4, 18}, 1), RangeOutcome::Refused);
  EXPECT_EQ(lastMessage(), kFiveWeeks);
  EXPECT_EQ(row(WorkingCopyName(2026), 16)->month, 0);

  // A fresh editor shows the month from the working copy again.
  auto again = editor(today);
  again->showChosenYear(2026, 3);
  EXPECT_EQ(again->grid()[4].start, QDate(2026, 4, 5));
  EXPECT_EQ(again->grid()[0].start, QDate(2026, 3, 8));
}

TEST_F(WeekEditorTest, ClosingPanelTogglesTheWorkingCopyOnlyAndSavedWeeksStayLocked) {
  const QDate today(2026, 1, 1);
  writeSaved2026(today);
  auto e = editor(today);
  e->showChosenYear(2026, 2);
  // Weeks saved before: the panels are locked, the closing mark is shown.
  EXPECT_FALSE(e->grid()[3].panelEnabled);
  EXPECT_EQ(e->grid()[3].panelCaption(), QStringLiteral("Yes"));
  e->panelClick(3, std::nullopt);
  EXPECT_EQ(row(WorkingCopyName(2026), 8)->closing, 1);

  e->showChosenYear(2026, 3);
  ASSERT_EQ(e->doubleClick({2026, 3, 8}, {2026, 3, 14}, 1), RangeOutcome::Stored);
  e->panelClick(0, QDate(2026, 3, 8));
  EXPECT_EQ(e->grid()[0].panelCaption(), QStringLiteral("Yes"));
  EXPECT_EQ(row(WorkingCopyName(2026), 11)->closing, 1);
  EXPECT_EQ(row(YearTableName(2026), 11)->closing, 0);
  e->panelClick(0, QDate(2026, 3, 8));
  EXPECT_EQ(e->grid()[0].panelCaption(), QStringLiteral("No"));
  EXPECT_EQ(row(WorkingCopyName(2026), 11)->closing, 0);
  // A range chosen in a saved week refuses any panel click; an empty row does nothing.
  e->panelClick(0, QDate(2026, 1, 4));
  EXPECT_EQ(lastMessage(), kTaken);
  EXPECT_EQ(row(WorkingCopyName(2026), 11)->closing, 0);
  const int shown = f.prompter.shown().size();
  e->panelClick(2, std::nullopt);
  EXPECT_EQ(f.prompter.shown().size(), shown);
}

TEST_F(WeekEditorTest, ANewCalendarRunsOverTheYearEndIntoTheNextYearsWorkingCopy) {
  const QDate today(2026, 12, 1);
  auto e = editor(today);
  // A year never saved: its saved table is made empty and stays empty; every week of it is free.
  EXPECT_EQ(rowCount(YearTableName(2026)), 0);
  e->showChosenYear(2026, 12);
  EXPECT_EQ(rowCount(WorkingCopyName(2026)), 52);
  EXPECT_EQ(row(WorkingCopyName(2026), 30)->start, today);
  EXPECT_EQ(row(WorkingCopyName(2026), 30)->end, today);

  // Week 52 of December is a boundary week: 4 days on a Wednesday pass.
  ASSERT_EQ(e->doubleClick({2026, 12, 23}, {2026, 12, 26}, 1), RangeOutcome::Stored);
  EXPECT_EQ(row(WorkingCopyName(2026), 52)->month, 12);
  // 27 Dec 2026 - 2 Jan 2027 is week 1 of 2027: it goes into 2027's working copy, made for it, as the
  // first local week of 2027's period month 1, shown in January's grid rather than December's.
  ASSERT_EQ(e->doubleClick({2026, 12, 27}, {2027, 1, 2}, 1), RangeOutcome::Stored);
  const auto week1 = row(WorkingCopyName(2027), 1);
  ASSERT_TRUE(week1.has_value());
  EXPECT_EQ(week1->month, 1);
  EXPECT_EQ(week1->place, 1);
  EXPECT_EQ(row(WorkingCopyName(2026), 1)->month, 0);
  EXPECT_TRUE(e->grid()[1].empty());
  EXPECT_EQ(e->periodMonth(), 12);
  e->showChosenYear(2027, 1);
  EXPECT_EQ(e->grid()[0].start, QDate(2026, 12, 27));
  // The closing mark lands on the same row.
  e->panelClick(0, std::nullopt);
  EXPECT_EQ(row(WorkingCopyName(2027), 1)->closing, 1);
  EXPECT_EQ(rowCount(YearTableName(2026)), 0);
  EXPECT_EQ(rowCount(YearTableName(2027)), -1) << "no saved table of 2027 is made";
}

TEST_F(WeekEditorTest, Week53GetsItsRowAndWeekOneContinuesFromIt) {
  // 2022 (1 January a Saturday) is numbered into 53 Sunday weeks: week 53 is 25-31 Dec 2022.
  const QDate today(2022, 12, 1);
  auto e = editor(today);
  e->showChosenYear(2022, 12);
  ASSERT_EQ(e->doubleClick({2022, 12, 18}, {2022, 12, 24}, 1), RangeOutcome::Stored);
  ASSERT_EQ(e->doubleClick({2022, 12, 25}, {2022, 12, 31}, 1), RangeOutcome::Stored);
  const auto week53 = row(WorkingCopyName(2022), 53);
  ASSERT_TRUE(week53.has_value());
  EXPECT_EQ(week53->place, 2);
  EXPECT_EQ(rowCount(WorkingCopyName(2022)), 53);
  // Week 1 of 2023 starts on 1 January: December's grid does not take it, which would file it under
  // 2023's own December.
  EXPECT_EQ(e->doubleClick({2023, 1, 1}, {2023, 1, 7}, 3), RangeOutcome::Refused);
  EXPECT_EQ(lastMessage(), kFiveWeeks);
  EXPECT_EQ(row(WorkingCopyName(2023), 1)->month, 0);

  e->showChosenYear(2023, 1);
  // Week 1 of 2023 continues from week 53 (from week 52 it would be refused).
  EXPECT_EQ(e->doubleClick({2023, 1, 1}, {2023, 1, 7}, 1), RangeOutcome::Stored);
  EXPECT_EQ(row(WorkingCopyName(2023), 1)->month, 1);
  // Leaving a week out inside a period month is refused.
  EXPECT_EQ(e->doubleClick({2023, 1, 15}, {2023, 1, 21}, 2), RangeOutcome::Refused);
  EXPECT_EQ(lastMessage(), kNotContinued);
}

struct ValidationCase {
  const char* name;
  std::vector<int> closingOf;  // one month's weeks: 1 closing, 0 not
  bool closingOk;
  bool countOk;
};

TEST_F(WeekEditorTest, ValidationsOfTheWholeCalendarTakeEveryWorkingCopy) {
  const std::vector<ValidationCase> cases = {
      {"no week", {}, true, true},
      {"four weeks, last closing", {0, 0, 0, 1}, true, true},
      {"five weeks, last closing", {0, 0, 0, 0, 1}, true, true},
      {"closing mark on an earlier week", {0, 0, 1, 0}, false, true},
      {"three weeks, last closing", {0, 0, 1}, true, false},
      {"two weeks, none closing", {0, 0}, false, false},
  };
  for (const ValidationCase& c : cases) {
    SCOPED_TRACE(c.name);
    CalendarFiles files;
    dao::Database db = files.mainSI();
    // The year shown is complete; the failure (if any) is in the next year's copy only.
    std::vector<Week> shown = Weeks(1, 4, kWeek1Of2026, 1);
    shown.back().closing = true;
    files.writeYear(db, WorkingCopyName(2026), shown);
    std::vector<Week> next;
    for (size_t k = 0; k < c.closingOf.size(); ++k) {
      next.push_back({static_cast<int>(k) + 1, QDate(2027, 1, 3).addDays(7 * k), 7, 5,
                      static_cast<int>(k) + 1, c.closingOf[k] == 1});
    }
    next.push_back({30, QDate(2027, 1, 3), 1, 0, 0, false});
    files.writeYear(db, WorkingCopyName(2027), next);
    EXPECT_EQ(ValidateClosingWeeks(db, files.f.prompter), c.closingOk);
    if (c.closingOk) {
      EXPECT_TRUE(files.f.prompter.shown().isEmpty());
    } else {
      ASSERT_EQ(files.f.prompter.shown().size(), 1);
      EXPECT_EQ(files.f.prompter.shown()[0].text,
                QStringLiteral("Last week of each period must be set to 'Closing-Week'."));
    }
    EXPECT_EQ(ValidateWeeksPerPeriod(db), c.countOk);
  }
}

// A range entered in row `gridRow` of the grid of period month `month` of `year`.
struct Entry {
  int year, month;
  QDate first, last;
  int gridRow = 1;
};

// `count` Sunday weeks from `first` entered in the grid of period month `month` of `year`.
std::vector<Entry> Sundays(int year, int month, const QDate& first, int count) {
  std::vector<Entry> entries;
  for (int k = 0; k < count; ++k)
    entries.push_back({year, month, first.addDays(7 * k), first.addDays(7 * k + 6)});
  return entries;
}

std::vector<Entry> Then(std::vector<Entry> entries, const std::vector<Entry>& more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

// Where an accepted range was filed: the row of working copy tmpYear<year>.
struct Filed {
  int year;
  int week;   // InternationalWeek
  int month;  // LocalPeriodMonth
  int place;  // LocalPeriodWeek
};

struct GridCase {
  const char* name;
  QDate today;
  bool saved2026;  // 2026's period months 1 and 2 saved first
  std::vector<Entry> before;
  Entry range;
  std::optional<Filed> filed;  // none: refused as a sixth week of a period month is
};

void PrintTo(const GridCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<GridCase> GridCases() {
  // October to December 2026 with four weeks each.
  const std::vector<Entry> autumn2026 =
      Then(Then(Sundays(2026, 10, {2026, 10, 4}, 4), Sundays(2026, 11, {2026, 11, 1}, 4)),
           Sundays(2026, 12, {2026, 11, 29}, 4));
  // 27 Dec 2026 - 2 Jan 2027, week 1 of 2027, entered in row 5 of December's grid.
  const std::vector<Entry> yearEnd2026 = Then(autumn2026, {{2026, 12, {2026, 12, 27}, {2027, 1, 2}, 5}});
  // 2022 is numbered into 53 weeks: November 2022 with four weeks, December with weeks 49-52, then week
  // 53 (25-31 Dec 2022).
  const std::vector<Entry> late2022 =
      Then(Sundays(2022, 11, {2022, 10, 30}, 4), Sundays(2022, 12, {2022, 11, 27}, 4));
  const std::vector<Entry> week53 = Then(late2022, {{2022, 12, {2022, 12, 25}, {2022, 12, 31}, 5}});
  const QDate autumn(2026, 9, 1);
  return {
      {"OctobersGridRefusesJanuaryOfTheNextYear",
       autumn,
       false,
       yearEnd2026,
       {2026, 10, {2027, 1, 3}, {2027, 1, 9}, 5},
       std::nullopt},
      {"NovembersGridRefusesJanuaryOfTheNextYear",
       autumn,
       false,
       yearEnd2026,
       {2026, 11, {2027, 1, 3}, {2027, 1, 9}, 5},
       std::nullopt},
      {"JanuarysGridRefusesDecemberOfThePreviousYear",
       {2026, 11, 1},
       true,
       Sundays(2026, 12, {2026, 11, 29}, 3),
       {2027, 1, {2026, 12, 20}, {2026, 12, 26}, 1},
       std::nullopt},
      {"NovembersGridOfA53WeekYearRefusesTheNextYearsFirstWeek",
       {2022, 10, 1},
       false,
       week53,
       {2022, 11, {2023, 1, 1}, {2023, 1, 7}, 5},
       std::nullopt},
      {"DecembersGridFilesTheYearEndWeekInTheNextYearsFirstPeriodMonth",
       autumn,
       false,
       autumn2026,
       {2026, 12, {2026, 12, 27}, {2027, 1, 2}, 5},
       Filed{2027, 1, 1, 1}},
      {"OctobersGridTakesItsOwnYearsWeek",
       autumn,
       false,
       Sundays(2026, 10, {2026, 10, 4}, 3),
       {2026, 10, {2026, 10, 25}, {2026, 10, 31}, 5},
       Filed{2026, 44, 10, 4}},
      {"DecembersGridOfA53WeekYearTakesWeek53",
       {2022, 10, 1},
       false,
       late2022,
       {2022, 12, {2022, 12, 25}, {2022, 12, 31}, 5},
       Filed{2022, 53, 12, 5}},
      {"JanuarysGridTakesTheYearEndWeekAsItsFirstWeek",
       autumn,
       false,
       autumn2026,
       {2027, 1, {2026, 12, 27}, {2027, 1, 2}, 1},
       Filed{2027, 1, 1, 1}},
      {"JanuarysGridTakesItsSecondWeekAfterTheYearEndWeek",
       autumn,
       false,
       yearEnd2026,
       {2027, 1, {2027, 1, 3}, {2027, 1, 9}, 5},
       Filed{2027, 2, 1, 2}},
      {"JanuarysGridOfTheYearAfterA53WeekYearTakesItsFirstWeek",
       {2022, 10, 1},
       false,
       week53,
       {2023, 1, {2023, 1, 1}, {2023, 1, 7}, 1},
       Filed{2023, 1, 1, 1}},
  };
}

class GridYearTest : public WeekEditorTest, public ::testing::WithParamInterface<GridCase> {};

// A grid takes the weeks of the year it shows (by the week numbering) and the year-end week of that
// year, which opens the next year's period month 1; any other range is refused as a sixth week is, and
// nothing of it reaches a table of either year.
TEST_P(GridYearTest, AGridTakesOnlyTheWeeksOfTheYearItShows) {
  const GridCase& c = GetParam();
  if (c.saved2026) writeSaved2026(c.today);
  auto e = editor(c.today);
  for (const Entry& entry : c.before) {
    e->showChosenYear(entry.year, entry.month);
    ASSERT_EQ(e->doubleClick(entry.first, entry.last, entry.gridRow), RangeOutcome::Stored)
        << entry.first.toString().toStdString() << " " << lastMessage().toStdString();
  }
  const Entry& r = c.range;
  e->showChosenYear(r.year, r.month);
  const auto starts = [&e] {
    std::vector<QDate> shown;
    for (const GridWeek& row : e->grid()) shown.push_back(row.start);
    return shown;
  };
  const auto tablesBefore = assignedAround(r.year);
  const auto gridBefore = starts();
  const int messages = f.prompter.shown().size();

  const RangeOutcome outcome = e->doubleClick(r.first, r.last, r.gridRow);
  auto tablesAfter = assignedAround(r.year);
  if (!c.filed) {
    EXPECT_EQ(outcome, RangeOutcome::Refused);
    EXPECT_EQ(tablesAfter, tablesBefore) << "nothing filed";
    EXPECT_EQ(starts(), gridBefore);
    ASSERT_EQ(f.prompter.shown().size(), messages + 1);
    EXPECT_EQ(lastMessage(), kFiveWeeks);
    EXPECT_TRUE(f.prompter.shown().back().title.isEmpty());
    return;
  }
  ASSERT_EQ(outcome, RangeOutcome::Stored) << lastMessage().toStdString();
  EXPECT_EQ(f.prompter.shown().size(), messages);
  const std::pair<std::string, int> at{WorkingCopyName(c.filed->year).toStdString(), c.filed->week};
  ASSERT_EQ(tablesAfter.count(at), 1u);
  EXPECT_EQ(tablesAfter.at(at), (StoredWeek{r.first, r.last, 0, c.filed->place, c.filed->month}));
  tablesAfter.erase(at);
  EXPECT_EQ(tablesAfter, tablesBefore) << "only that week filed";
  std::vector<QDate> grid = gridBefore;
  if (c.filed->year == r.year && c.filed->month == r.month) grid[c.filed->place - 1] = r.first;
  EXPECT_EQ(starts(), grid);
}

INSTANTIATE_TEST_SUITE_P(Ranges, GridYearTest, ::testing::ValuesIn(GridCases()),
                         [](const ::testing::TestParamInfo<GridCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace si::calendar
