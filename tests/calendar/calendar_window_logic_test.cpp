#include <gtest/gtest.h>

#include "calendar/calendar_fixture.h"
#include "calendar/calendar_tables.h"
#include "calendar/calendar_window_logic.h"
#include "calendar/current_week.h"
#include "dao/query.h"
#include "dao/recordset.h"

namespace si::calendar {
namespace {

using platform::Button;
using testing::CalendarFiles;
using testing::LockHolder;
using testing::RunNow;
using testing::Week;

const QDate kWeek1Of2026(2025, 12, 28);
const QDate kToday(2026, 1, 1);

class CalendarWindowLogicTest : public ::testing::Test, protected CalendarFiles {
 protected:
  // Saved 2026: period month 1 = weeks 1-4, week 4 closing; the rest unassigned.
  void SetUp() override {
    dao::Database db = mainSI();
    std::vector<Week> weeks = Weeks(1, 4, kWeek1Of2026, 1);
    weeks.back().closing = true;
    for (int k = 5; k <= 52; ++k) weeks.push_back({k, kToday, 1, 0, 0, false});
    writeYear(db, YearTableName(2026), weeks);
  }

  std::unique_ptr<CalendarWindowLogic> window() {
    CalendarWindowContext ctx{*f.protocol, f.prompter, kToday, {}, false, {}, Qt::Sunday};
    ctx.forceRecalculation = [this] { ++forced; };
    ctx.hiddenMaintenanceMode = hiddenMode;
    auto w = std::make_unique<CalendarWindowLogic>(ctx);
    w->saveSetup = [this] { ++setupSaved; };
    EXPECT_EQ(RunNow(w->load()), CalendarWindowEnd::StaysOpen);
    w->showChosenYear(2026, 2);
    return w;
  }

  // Period month 2: `count` weeks from week 5, the last one marked closing when `closeLast`.
  void assignFebruary(CalendarWindowLogic& w, int count, bool closeLast) {
    for (int k = 0; k < count; ++k) {
      const QDate first = kWeek1Of2026.addDays(7 * (4 + k));
      ASSERT_EQ(w.weeks().doubleClick(first, first.addDays(6), 1), RangeOutcome::Stored) << k;
    }
    if (closeLast) w.weeks().panelClick(count - 1, std::nullopt);
  }

  // Four Sunday weeks of period month `month` of `year` from `first`, the last one marked closing.
  void assignFourWeeks(WeekEditor& weeks, int year, int month, const QDate& first) {
    weeks.showChosenYear(year, month);
    for (int k = 0; k < 4; ++k) {
      const QDate start = first.addDays(7 * k);
      ASSERT_EQ(weeks.doubleClick(start, start.addDays(6), 1), RangeOutcome::Stored)
          << start.toString().toStdString();
    }
    weeks.panelClick(3, std::nullopt);
  }

  // November and December 2026 with four weeks each, then 27 Dec 2026 - 2 Jan 2027 (week 1 of 2027)
  // entered in row 5 of December's grid.
  void enterTheYearEndWeekInDecember(WeekEditor& weeks) {
    assignFourWeeks(weeks, 2026, 11, QDate(2026, 11, 1));
    assignFourWeeks(weeks, 2026, 12, QDate(2026, 11, 29));
    ASSERT_EQ(weeks.doubleClick(QDate(2026, 12, 27), QDate(2027, 1, 2), 5), RangeOutcome::Stored);
  }

  int monthWeeks(dao::Database& db, const QString& table, int month) {
    dao::Query query(table);
    query.where("LocalPeriodMonth = ?", {dao::Value(month)});
    auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
    return rows.ok() ? static_cast<int>(*rows->recordCount()) : -1;
  }

  QStringList tables(dao::Database& db) { return *db.tableNames(); }

  bool hiddenMode = false;
  int forced = 0;
  int setupSaved = 0;
};

TEST_F(CalendarWindowLogicTest, ChecksComeBeforeTheQuestionAndNoWritesNothing) {
  auto w = window();
  assignFebruary(*w, 2, false);
  // Two weeks without a closing week: the closing message comes first.
  EXPECT_EQ(RunNow(w->saveExit()), CalendarWindowEnd::StaysOpen);
  ASSERT_EQ(f.prompter.shown().size(), 1);
  EXPECT_EQ(f.prompter.shown()[0].text,
            QStringLiteral("Last week of each period must be set to 'Closing-Week'."));
  // Now closing, but only two weeks.
  w->weeks().panelClick(1, std::nullopt);
  EXPECT_EQ(RunNow(w->saveExit()), CalendarWindowEnd::StaysOpen);
  EXPECT_EQ(f.prompter.shown().back().text,
            QStringLiteral("You must assign at least 4 (four) weeks for each Period-Month."));
  w->weeks().panelClick(1, std::nullopt);
  for (int k = 2; k < 4; ++k) {
    const QDate first = kWeek1Of2026.addDays(7 * (4 + k));
    ASSERT_EQ(w->weeks().doubleClick(first, first.addDays(6), 1), RangeOutcome::Stored);
  }
  w->weeks().panelClick(3, std::nullopt);
  // The question defaults to No; No writes nothing.
  f.prompter.script(Button::No);
  EXPECT_EQ(RunNow(w->saveExit()), CalendarWindowEnd::StaysOpen);
  const platform::Prompt& asked = f.prompter.shown().back();
  EXPECT_EQ(asked.text, QStringLiteral("Do you want to save this Local-Calender changes ?"));
  EXPECT_EQ(asked.icon, platform::Icon::Question);
  EXPECT_EQ(asked.preselected, Button::No);
  dao::Database db = mainSI();
  EXPECT_EQ(monthWeeks(db, YearTableName(2026), 2), 0);
  EXPECT_EQ(setupSaved, 0);
  EXPECT_EQ(f.prompter.unexpected(), 0);
}

TEST_F(CalendarWindowLogicTest, SaveExitCommitsCopiesToTheSummaryFileAndSavesTheSetup) {
  // The summary file already holds a complete 2025 that differs: it is kept.
  {
    dao::Database summary = svrSumSI();
    writeYear(summary, YearTableName(2025), Weeks(1, 52, QDate(2024, 12, 29), 0));
    dao::Database db = mainSI();
    std::vector<Week> weeks = Weeks(1, 52, QDate(2024, 12, 29), 3);
    weeks.back().closing = true;
    writeYear(db, YearTableName(2025), weeks);
  }
  auto w = window();
  assignFebruary(*w, 4, true);
  f.prompter.script(Button::Yes);
  EXPECT_EQ(RunNow(w->saveExit()), CalendarWindowEnd::Saved);
  EXPECT_EQ(setupSaved, 1);
  dao::Database db = mainSI();
  EXPECT_EQ(monthWeeks(db, YearTableName(2026), 2), 4);
  for (const QString& name : tables(db))
    EXPECT_FALSE(name.toLower().startsWith(QStringLiteral("tmpyear"))) << name.toStdString();
  dao::Database summary = svrSumSI();
  EXPECT_EQ(monthWeeks(summary, YearTableName(2026), 2), 4);
  EXPECT_EQ(monthWeeks(summary, YearTableName(2025), 3), 0) << "a complete table there is kept";
  // Both copies of the saved year keep the index a year table is made with: no start has one to add.
  const std::string yearIndexes = YearTableIndexes(db);
  EXPECT_EQ(IndexesOf(db, YearTableName(2026)), yearIndexes);
  EXPECT_EQ(IndexesOf(summary, YearTableName(2026)), yearIndexes);
}

TEST_F(CalendarWindowLogicTest, AFailedCommitSaysSoAndLeavesCalendarSetupAndWindowAsTheyWere) {
  auto w = window();
  assignFebruary(*w, 4, true);
  {
    LockHolder other(f.protocol->PathOf(database::FileOpeners::MainSI()),
                     f.protocol->passwords().sharedFilePassword());
    if (!other.holding()) GTEST_SKIP() << "cannot hold the file from a second engine";
    f.prompter.script(Button::Yes);
    EXPECT_EQ(RunNow(w->saveExit()), CalendarWindowEnd::StaysOpen);
  }
  const platform::Prompt& said = f.prompter.shown().back();
  EXPECT_TRUE(said.text.startsWith(QStringLiteral("The Local-Calender was not saved: ")))
      << said.text.toStdString();
  EXPECT_EQ(said.icon, platform::Icon::Critical);
  EXPECT_EQ(setupSaved, 0);
  dao::Database db = mainSI();
  EXPECT_EQ(monthWeeks(db, YearTableName(2026), 2), 0);
  EXPECT_EQ(monthWeeks(db, WorkingCopyName(2026), 2), 4) << "the edits wait for the next Save-Exit";
  f.prompter.script(Button::Yes);
  EXPECT_EQ(RunNow(w->saveExit()), CalendarWindowEnd::Saved);
  EXPECT_EQ(monthWeeks(db, YearTableName(2026), 2), 4);
}

TEST_F(CalendarWindowLogicTest, ExitAsksAndLeavesTheSavedCalendarAsTheMasterServesIt) {
  auto w = window();
  assignFebruary(*w, 4, true);
  f.prompter.script(Button::Cancel);
  EXPECT_EQ(RunNow(w->exit()), CalendarWindowEnd::StaysOpen);
  EXPECT_EQ(f.prompter.shown().back().text, QStringLiteral("Are you sure want to Exit ?"));
  EXPECT_EQ(f.prompter.shown().back().preselected, Button::Cancel);
  f.prompter.script(Button::Ok);
  EXPECT_EQ(RunNow(w->exit()), CalendarWindowEnd::Left);
  // The current-week look-up reads the saved table: the week of 1 February is still unassigned there.
  dao::Database db = mainSI();
  database::CurrentPeriod period;
  EXPECT_EQ(FindCurrentWeek(db, QDate(2026, 2, 2), period), WeekLookup::Unassigned);
  // The next load makes the copies afresh: the edits are gone.
  auto again = window();
  EXPECT_TRUE(again->weeks().grid()[0].empty());
}

// 27 Dec 2026 - 2 Jan 2027 is week 1 of 2027. Entered in December's grid after four December weeks,
// it becomes the first week of January 2027, so both its days find one period: January's.
TEST_F(CalendarWindowLogicTest, TheYearEndWeekEnteredInDecemberIsJanuarysFirstWeekOnceSaved) {
  auto w = window();
  WeekEditor& weeks = w->weeks();
  ASSERT_NO_FATAL_FAILURE(enterTheYearEndWeekInDecember(weeks));
  EXPECT_TRUE(weeks.grid()[4].empty()) << "not a fifth December week";
  weeks.showChosenYear(2027, 1);
  EXPECT_EQ(weeks.grid()[0].start, QDate(2026, 12, 27));
  for (int k = 0; k < 3; ++k) {
    const QDate start = QDate(2027, 1, 3).addDays(7 * k);
    ASSERT_EQ(weeks.doubleClick(start, start.addDays(6), 1), RangeOutcome::Stored) << k;
  }
  weeks.panelClick(3, std::nullopt);
  EXPECT_EQ(weeks.grid()[3].start, QDate(2027, 1, 17));

  f.prompter.script(Button::Yes);
  ASSERT_EQ(RunNow(w->saveExit()), CalendarWindowEnd::Saved);
  dao::Database db = mainSI();
  for (const QDate& day : {QDate(2026, 12, 29), QDate(2027, 1, 2)}) {
    database::CurrentPeriod period;
    ASSERT_EQ(FindCurrentWeek(db, day, period), WeekLookup::Found) << day.toString().toStdString();
    EXPECT_EQ(database::PeriodCode(period), QStringLiteral("20270101")) << day.toString().toStdString();
  }
  EXPECT_EQ(monthWeeks(db, YearTableName(2027), 12), 0) << "2027's December has no week of 2026";
}

// After the year-end week, entered in December's grid, that grid looks free again, but a range of the
// next year entered there would be filed under the next year's own December.
TEST_F(CalendarWindowLogicTest, DecembersGridTakesNoRangeOfTheNextYearAfterTheYearEndWeek) {
  auto w = window();
  WeekEditor& weeks = w->weeks();
  ASSERT_NO_FATAL_FAILURE(enterTheYearEndWeekInDecember(weeks));
  ASSERT_TRUE(weeks.grid()[4].empty());

  const int shown = f.prompter.shown().size();
  EXPECT_EQ(weeks.doubleClick(QDate(2027, 1, 3), QDate(2027, 1, 9), 5), RangeOutcome::Refused);
  ASSERT_EQ(f.prompter.shown().size(), shown + 1);
  EXPECT_EQ(f.prompter.shown().back().text,
            QStringLiteral("You can assign at most 5 (five) weeks for each Period-Month."));
  EXPECT_TRUE(weeks.grid()[4].empty());
  {
    dao::Database db = mainSI();
    EXPECT_EQ(monthWeeks(db, WorkingCopyName(2027), 12), 0);
    EXPECT_EQ(monthWeeks(db, WorkingCopyName(2026), 12), 4);
  }

  // December's own weeks stay editable: its closing mark comes off and back.
  weeks.panelClick(3, std::nullopt);
  EXPECT_FALSE(weeks.grid()[3].closing);
  weeks.panelClick(3, std::nullopt);
  EXPECT_TRUE(weeks.grid()[3].closing);
  EXPECT_EQ(weeks.grid()[3].start, QDate(2026, 12, 20));

  // January's grid takes the same range as its second week.
  weeks.showChosenYear(2027, 1);
  ASSERT_EQ(weeks.doubleClick(QDate(2027, 1, 3), QDate(2027, 1, 9), 5), RangeOutcome::Stored);
  EXPECT_EQ(weeks.grid()[0].start, QDate(2026, 12, 27));
  EXPECT_EQ(weeks.grid()[1].start, QDate(2027, 1, 3));
  dao::Database db = mainSI();
  EXPECT_EQ(monthWeeks(db, WorkingCopyName(2027), 1), 2);
  EXPECT_EQ(monthWeeks(db, WorkingCopyName(2027), 12), 0);
}

TEST_F(CalendarWindowLogicTest, TheHiddenSwitchWorksOnlyInTheHiddenMaintenanceMode) {
  auto plain = window();
  plain->periodNumberDoubleClicked();
  EXPECT_EQ(forced, 0);
  hiddenMode = true;
  auto hidden = window();
  hidden->periodNumberDoubleClicked();
  EXPECT_EQ(forced, 1);
  EXPECT_TRUE(f.prompter.shown().isEmpty());
}

}  // namespace
}  // namespace si::calendar
