/*
 * Tests the calendar table functions against temporary MainSI and SvrSumSI files. They cover year
 * and closing-group table layouts, working copies made by MakeCalendarCopies and written back by
 * CommitCalendarCopies, and CopyCalendarTables between the two files. LockHolder stands in for
 * another process holding a file, a scripted prompter answers the retry prompt, and RunNow drives
 * the coroutines, which must finish without suspending.
 */
#include <gtest/gtest.h>

#include "calendar/calendar_fixture.h"
#include "calendar/calendar_tables.h"
#include "dao/engine.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "dao/transaction.h"
#include "dao/workspace.h"
#include "database/layouts/closing_status.h"

namespace si::calendar {
namespace {

using testing::CalendarFiles;
using testing::LockHolder;
using testing::RunNow;
using testing::Week;

const QDate kFirst2004(2003, 12, 28);  // the Sunday of the week that holds 1 January 2004

// Mixing in CalendarFiles gives each test its own fixture-managed files and the read-back helpers.
class CalendarTablesTest : public ::testing::Test, protected CalendarFiles {
 protected:
  QStringList tables(dao::Database& db) {
    auto names = db.tableNames();
    return names.ok() ? *names : QStringList();
  }
  // weeksTo(52) is 1..52, the InternationalWeek list of a full year written by Weeks(1, 52, …).
  std::vector<int> weeksTo(int last) {
    std::vector<int> w;
    for (int k = 1; k <= last; ++k) w.push_back(k);
    return w;
  }
};

// Checks the column order, two column types, the InternationalWeek index, and that creating an
// existing year table fails. It also checks the closing-group table's 20-character field and its
// Ndex index.
TEST_F(CalendarTablesTest, YearTableHasItsColumnsAndIndex) {
  dao::Database db = mainSI();
  ASSERT_TRUE(CreateYearTable(db, YearTableName(2004)).ok());
  auto def = db.tableDef(QStringLiteral("Year2004"));
  ASSERT_TRUE(def.ok());
  QStringList names;
  for (const dao::Field& field : def->fields()) names << field.name;
  EXPECT_EQ(names, QStringList({"Week", "StartDate", "EndDate", "ClosingReport", "LocalPeriodWeek",
                                "LocalPeriodMonth", "InternationalWeek"}));
  EXPECT_EQ(def->field(QStringLiteral("StartDate"))->type, dao::FieldType::Date);
  EXPECT_EQ(def->field(QStringLiteral("LocalPeriodMonth"))->type, dao::FieldType::Long);
  ASSERT_TRUE(def->index(QStringLiteral("InternationalWeek")).has_value());
  EXPECT_FALSE(CreateYearTable(db, YearTableName(2004)).ok()) << "an existing table stays";

  ASSERT_TRUE(CreateClosingWeekGroupTable(db, ClosingWeekGroupTableName(QStringLiteral("ABC"))).ok());
  auto group = db.tableDef(QStringLiteral("LastClosingWeekGroupABC"));
  ASSERT_TRUE(group.ok());
  EXPECT_EQ(group->field(QStringLiteral("CurrentTitlePeriodWeek"))->size, 20);
  EXPECT_TRUE(group->index(QStringLiteral("Ndex")).has_value());
}

// Both Year2003 and Year2004 get a full working copy, and the three-row tmpYear2004 left over is
// replaced. An edit to the copy's first row (month 7) must reach Year2004 on commit, with no tmp
// table left.
TEST_F(CalendarTablesTest, WorkingCopiesAreMadeFreshForEveryYearAndCommittedBack) {
  dao::Database db = mainSI();
  writeYear(db, QStringLiteral("Year2003"), Weeks(1, 52, QDate(2002, 12, 29)));
  writeYear(db, QStringLiteral("Year2004"), Weeks(1, 52, kFirst2004));
  // A copy left by an exit without saving is replaced: its edits are lost.
  writeYear(db, QStringLiteral("tmpYear2004"), Weeks(1, 3, kFirst2004));

  EXPECT_EQ(RunNow(MakeCalendarCopies(*f.protocol, f.prompter)), CopiesOutcome::Made);
  EXPECT_EQ(WeeksOf(db, QStringLiteral("tmpYear2003")), weeksTo(52));
  EXPECT_EQ(WeeksOf(db, QStringLiteral("tmpYear2004")), weeksTo(52));
  // Each copy is made with the index its creator gives a year table.
  const std::string yearIndexes = YearTableIndexes(db);
  EXPECT_EQ(IndexesOf(db, QStringLiteral("tmpYear2003")), yearIndexes);
  EXPECT_EQ(IndexesOf(db, QStringLiteral("tmpYear2004")), yearIndexes);

  // Edit the working copy, then commit: the year table takes the copy's rows, no copy is left.
  {
    auto copy = db.openRecordset(QStringLiteral("tmpYear2004"));
    ASSERT_TRUE(copy.ok());
    // edit() applies to the current row, the first after opening.
    ASSERT_TRUE(copy->edit().ok());
    ASSERT_TRUE(copy->setValue(QStringLiteral("LocalPeriodMonth"), dao::Value(7)).ok());
    ASSERT_TRUE(copy->update().ok());
    copy->close();
  }
  ASSERT_TRUE(CommitCalendarCopies(*f.protocol).ok());
  // Compared in lower case, so a leftover copy is caught whatever the case of its name.
  for (const QString& name : tables(db))
    EXPECT_FALSE(name.toLower().contains(QStringLiteral("tmpyear"))) << name.toStdString();
  EXPECT_EQ(WeeksOf(db, QStringLiteral("Year2004")), weeksTo(52));
  EXPECT_EQ(IndexesOf(db, QStringLiteral("Year2004")), yearIndexes);
  EXPECT_EQ(IndexesOf(db, QStringLiteral("Year2003")), yearIndexes);
  auto year = db.openRecordset(QStringLiteral("Year2004"));
  ASSERT_TRUE(year.ok());
  EXPECT_EQ(year->value(QStringLiteral("LocalPeriodMonth"))->toLongOr(-1), 7);
  year->close();
}

// Runs onAsk before giving the scripted answer, so a test can change the file's state at the
// moment the prompt appears.
class ReleasingPrompter : public platform::ScriptedPrompter {
 public:
  std::function<void()> onAsk;
  QCoro::Task<platform::Button> ask(const platform::Prompt& prompt) override {
    if (onAsk) onAsk();
    return ScriptedPrompter::ask(prompt);
  }
};

// With the file held, MakeCalendarCopies shows one Retry/Cancel prompt with this exact text. On
// Retry, onAsk releases the lock first, so the second attempt succeeds (Made) and the copy exists.
// On Cancel, the outcome is Cancelled and no copy is made.
TEST_F(CalendarTablesTest, AFailedWorkingCopyAsksToRetryOrCancel) {
  dao::Database db = mainSI();
  writeYear(db, QStringLiteral("Year2004"), Weeks(1, 52, kFirst2004));
  const QString path = f.protocol->PathOf(database::FileOpeners::MainSI());

  for (const bool retry : {false, true}) {
    SCOPED_TRACE(retry ? "retry" : "cancel");
    LockHolder other(path, f.protocol->passwords().sharedFilePassword());
    if (!other.holding()) GTEST_SKIP() << "cannot hold the file from a second engine";
    ReleasingPrompter prompter;
    prompter.onAsk = [&] {
      if (retry) other.release();
    };
    prompter.script(retry ? platform::Button::Retry : platform::Button::Cancel);
    const CopiesOutcome outcome = RunNow(MakeCalendarCopies(*f.protocol, prompter));
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().front().text,
              QStringLiteral("Somebody is openning QOV(R)-System Calender. Please close it to continue."));
    EXPECT_EQ(prompter.shown().front().buttons, platform::Button::Retry | platform::Button::Cancel);
    EXPECT_EQ(outcome, retry ? CopiesOutcome::Made : CopiesOutcome::Cancelled);
    // Releasing here (a no-op after a retry) lets WeeksOf read the file in the cancel case.
    other.release();
    EXPECT_EQ(WeeksOf(db, QStringLiteral("tmpYear2004")).has_value(), retry);
  }
}

// A commit under another engine's lock fails, and both Year2004 and tmpYear2004 still hold 52
// weeks.
TEST_F(CalendarTablesTest, AFailedCommitLosesNeitherTheYearTableNorTheWorkingCopy) {
  dao::Database db = mainSI();
  writeYear(db, QStringLiteral("Year2004"), Weeks(1, 52, kFirst2004));
  writeYear(db, QStringLiteral("tmpYear2004"), Weeks(1, 52, kFirst2004, 1));
  LockHolder other(f.protocol->PathOf(database::FileOpeners::MainSI()),
                   f.protocol->passwords().sharedFilePassword());
  if (!other.holding()) GTEST_SKIP() << "cannot hold the file from a second engine";
  EXPECT_FALSE(CommitCalendarCopies(*f.protocol).ok());
  other.release();
  EXPECT_EQ(WeeksOf(db, QStringLiteral("Year2004")), weeksTo(52));
  EXPECT_EQ(WeeksOf(db, QStringLiteral("tmpYear2004")), weeksTo(52));
}

// Copies a 52-week month-3 source into a summary that already holds three tables. Year2001 (52
// rows, month 9) and Year2003 (53 rows) count as complete and stay. Year2002 (51 rows) is replaced
// with month 3 and weeks 1..52. Year2004 and tmpYear2004, absent from the summary, are copied.
TEST_F(CalendarTablesTest, CopyFillsTheGapsOfTheDestinationOnly) {
  dao::Database main = mainSI();
  dao::Database summary = svrSumSI();
  const auto source = Weeks(1, 52, kFirst2004, 3);
  // Destination tables: complete but different (stays), 51 rows (replaced), weeks 1-53 (complete:
  // stays), none (copied).
  writeYear(main, QStringLiteral("Year2001"), source);
  writeYear(main, QStringLiteral("Year2002"), source);
  writeYear(main, QStringLiteral("Year2003"), source);
  writeYear(main, QStringLiteral("Year2004"), source);
  writeYear(main, QStringLiteral("tmpYear2004"), source);
  writeYear(summary, QStringLiteral("Year2001"), Weeks(1, 52, kFirst2004, 9));
  writeYear(summary, QStringLiteral("Year2002"), Weeks(1, 51, kFirst2004, 9));
  writeYear(summary, QStringLiteral("Year2003"), Weeks(1, 53, kFirst2004, 9));

  EXPECT_TRUE(
      CopyCalendarTables(*f.protocol, database::FileOpeners::MainSI(), database::FileOpeners::SvrSumSI())
          .ok());

  // Yields -1 when the table does not open or is empty, so a missing table fails the month checks.
  const auto monthOfFirstRow = [&](const QString& table) {
    auto rows = summary.openRecordset(table);
    if (!rows.ok() || rows->eof()) return -1;
    const int month = rows->value(QStringLiteral("LocalPeriodMonth"))->toLongOr(-1);
    rows->close();
    return month;
  };
  EXPECT_EQ(monthOfFirstRow(QStringLiteral("Year2001")), 9);
  EXPECT_EQ(monthOfFirstRow(QStringLiteral("Year2002")), 3);
  EXPECT_EQ(WeeksOf(summary, QStringLiteral("Year2002")), weeksTo(52));
  EXPECT_EQ(monthOfFirstRow(QStringLiteral("Year2003")), 9);
  EXPECT_EQ(monthOfFirstRow(QStringLiteral("Year2004")), 3);
  EXPECT_EQ(monthOfFirstRow(QStringLiteral("tmpYear2004")), 3) << "a working copy travels like a year table";
  // Replaced and copied tables carry the index their creator gives a year table, as kept ones do.
  const std::string yearIndexes = YearTableIndexes(main);
  for (const char* table : {"Year2001", "Year2002", "Year2003", "Year2004", "tmpYear2004"})
    EXPECT_EQ(IndexesOf(summary, QLatin1String(table)), yearIndexes) << table;
}

// Towards SvrSumSI the closing-status table replaces the summary's own (status 1 arrives), and the
// summary's closing-group table is removed even though MainSI has none. Towards MainSI, Year2005
// is copied but the recreated group table is not.
TEST_F(CalendarTablesTest, ClosingTablesTravelOnlyTowardsTheSummary) {
  dao::Database main = mainSI();
  dao::Database summary = svrSumSI();
  const QString status = ClosingStatusTableName(QStringLiteral("ABC"));
  const QString group = ClosingWeekGroupTableName(QStringLiteral("ABC"));
  ASSERT_TRUE(database::CreateClosingStatusTable(main, status).ok());
  {
    auto rows = main.openRecordset(status);
    ASSERT_TRUE(rows.ok());
    ASSERT_TRUE(rows->addNew().ok());
    ASSERT_TRUE(rows->setValue(QStringLiteral("ClosingDateStatus"), dao::Value::integer(1)).ok());
    ASSERT_TRUE(rows->update().ok());
    rows->close();
  }
  // The summary's old closing-group table goes although MainSI has none.
  ASSERT_TRUE(CreateClosingWeekGroupTable(summary, group).ok());
  ASSERT_TRUE(database::CreateClosingStatusTable(summary, status).ok());

  EXPECT_TRUE(
      CopyCalendarTables(*f.protocol, database::FileOpeners::MainSI(), database::FileOpeners::SvrSumSI())
          .ok());
  auto copied = summary.openRecordset(status);
  ASSERT_TRUE(copied.ok());
  ASSERT_FALSE(copied->eof());
  EXPECT_EQ(copied->value(QStringLiteral("ClosingDateStatus"))->toLongOr(-1), 1);
  copied->close();
  EXPECT_FALSE(summary.tableDef(group).ok());

  // Towards MainSI only year tables move.
  ASSERT_TRUE(CreateClosingWeekGroupTable(summary, group).ok());
  writeYear(summary, QStringLiteral("Year2005"), Weeks(1, 52, QDate(2004, 12, 26)));
  EXPECT_TRUE(
      CopyCalendarTables(*f.protocol, database::FileOpeners::SvrSumSI(), database::FileOpeners::MainSI())
          .ok());
  EXPECT_EQ(WeeksOf(main, QStringLiteral("Year2005")), weeksTo(52));
  EXPECT_FALSE(main.tableDef(group).ok());
}

}  // namespace
}  // namespace si::calendar
