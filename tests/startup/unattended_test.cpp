#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

#include "calendar/calendar_tables.h"
#include "calendar/calendar_window_logic.h"
#include "calendar/computer_setup.h"
#include "calendar/current_week.h"
#include "dao/recordset.h"
#include "startup/calendar_year.h"
#include "startup/computer_setup.h"
#include "startup/local_settings.h"
#include "startup/login.h"
#include "startup/main_window_view.h"
#include "startup/unattended.h"
#include "startup/window_position.h"
#include "text/day_serial.h"
#include "startup_fixture.h"

namespace si::startup {
namespace {

TEST(UnattendedTest, InstallationMakesThisServerItsOwnInfoCenterWithTheLoginBypassed) {
  test::StartupFixture f;
  LoadLocalSettings(*f.ctx);
  LoginPanel panel(*f.ctx, f.asker, {});
  panel.Load();
  QString reason;
  ASSERT_TRUE(panel.InstallServer(QStringLiteral("demo-pass"), &reason)) << reason.toStdString();
  ASSERT_TRUE(MakeOwnInfoCenter(*f.ctx, QStringLiteral("demo-pass")).ok());

  // What the server master reads of MainSI.
  calendar::ComputerSetupSettings master;
  auto main = calendar::ReadMasterSetup(*f.protocol, f.prompter, master);
  ASSERT_TRUE(main.ok());
  EXPECT_EQ(master.ComputerSetupCalender, kRoleServer);
  EXPECT_EQ(master.MasterCalenderTCPIP, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(master.RemoteTCPIPPassword, QStringLiteral("demo-pass"));
  EXPECT_EQ(master.ShowMasterServer, 1);
  main->close();
  net::ModuleMap map;
  calendar::LoadMasterModuleMap(*f.protocol, map);
  EXPECT_EQ(map[5].Address, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(map[5].Password, QStringLiteral("demo-pass"));
  EXPECT_TRUE(map[4].Address.isEmpty());
  EXPECT_TRUE(map[11].Address.isEmpty());

  // The next start bypasses the login with the stored password, as its own info-center.
  ServerSettings next;
  f.settings = next;
  LoadLocalSettings(*f.ctx);
  EXPECT_EQ(f.settings.ShowMasterServer, 1);
  EXPECT_EQ(f.settings.ModuleOfInfoCenter, 5);
  EXPECT_EQ(f.settings.MasterCalenderTCPIP, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(f.passwords.loginPassword, QStringLiteral("demo-pass"));
}

TEST(UnattendedTest, DefaultCalendarOnlyForItsOwnInfoCenterAndOnlyWhenMissing) {
  test::StartupFixture f;
  f.passwords.loginPassword = QStringLiteral("pw");
  f.workingDate = QDate(2026, 12, 29);  // counted in week 1 of 2027
  EnsureDefaultCalendar(*f.ctx);
  auto main = f.openers->OpenMainFile();
  ASSERT_TRUE(main.ok());
  EXPECT_FALSE(HasCalendar(*main, 2027));
  main->close();

  f.settings.ModuleOfInfoCenter = 5;
  f.settings.MasterCalenderTCPIP = QStringLiteral("127.0.0.1");
  f.moduleMap[5].Address = QStringLiteral("127.0.0.1");
  EnsureDefaultCalendar(*f.ctx);
  main = f.openers->OpenMainFile();
  ASSERT_TRUE(main.ok());
  EXPECT_TRUE(HasCalendar(*main, 2027));
  // The look-up reads week 52 of 2026 before week 1 of 2027: both years are made.
  EXPECT_TRUE(HasCalendar(*main, 2026));
  EXPECT_FALSE(HasCalendar(*main, 2028));
  auto rs = main->openRecordset(QStringLiteral("Year2027"));
  ASSERT_TRUE(rs.ok());
  EXPECT_EQ(rs->recordCount().valueOr(0), 52);
}

// What the start-up of an unattended server does around the turn of the year: the default calendars
// it writes let its own server master find an assigned week, and the calendar check find its year.
TEST(UnattendedTest, DefaultCalendarServesEveryDayOfTheTurnOfTheYear) {
  const QDate days[] = {QDate(2026, 12, 26), QDate(2026, 12, 27), QDate(2026, 12, 28), QDate(2026, 12, 31),
                        QDate(2027, 1, 1),   QDate(2027, 1, 3),   QDate(2028, 12, 17), QDate(2028, 12, 24),
                        QDate(2028, 12, 30), QDate(2028, 12, 31), QDate(2029, 1, 1),   QDate(2033, 12, 31)};
  for (const QDate& day : days) {
    SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
    test::StartupFixture f;
    f.passwords.loginPassword = QStringLiteral("pw");
    f.settings.ModuleOfInfoCenter = 5;
    f.settings.MasterCalenderTCPIP = QStringLiteral("127.0.0.1");
    f.moduleMap[5].Address = QStringLiteral("127.0.0.1");
    f.workingDate = day;
    EnsureDefaultCalendar(*f.ctx);
    auto main = f.openers->OpenMainFile();
    ASSERT_TRUE(main.ok());
    EXPECT_TRUE(HasCalendar(*main, CalendarYear(day)));
    database::CurrentPeriod period;
    EXPECT_EQ(calendar::FindCurrentWeek(*main, day, period), calendar::WeekLookup::Found);
    EXPECT_TRUE(calendar::HasAssignedWeek(period));
    main->close();
  }
}

// The weeks of a year table in stored order: LocalPeriodMonth, LocalPeriodWeek and the first day.
std::vector<std::tuple<int, int, QDate>> YearWeeks(dao::Database& main, int year) {
  std::vector<std::tuple<int, int, QDate>> weeks;
  auto rs = main.openRecordset(calendar::YearTableName(year));
  if (!rs.ok()) return weeks;
  for (; !rs->eof(); (void)rs->moveNext()) {
    const double start = rs->value(QStringLiteral("StartDate"))->toDoubleOr(0);
    weeks.emplace_back(rs->value(QStringLiteral("LocalPeriodMonth"))->toLongOr(-1),
                       rs->value(QStringLiteral("LocalPeriodWeek"))->toLongOr(-1),
                       text::DateFromDayNumber(start).value_or(QDate()));
  }
  return weeks;
}

// An operator opens next year's January in the calendar window in December and saves: the window makes
// that year's table with its weeks unassigned, or with the weeks the operator gave period month 1. On the
// year's first day the unattended start takes a table without an assigned week for a year without a
// calendar and writes the default one in its place; the operator's weeks it leaves as they are.
TEST(UnattendedTest, AYearTheCalendarWindowOnlyShowedGetsTheDefaultCalendar) {
  const QDate week1Of2027(2026, 12, 27);
  for (const bool assigned : {false, true}) {
    SCOPED_TRACE(assigned ? "period month 1 assigned" : "only shown");
    test::StartupFixture f;
    f.passwords.loginPassword = QStringLiteral("pw");
    f.settings.ModuleOfInfoCenter = 5;
    f.settings.MasterCalenderTCPIP = QStringLiteral("127.0.0.1");
    f.moduleMap[5].Address = QStringLiteral("127.0.0.1");
    f.workingDate = QDate(2026, 12, 10);
    EnsureDefaultCalendar(*f.ctx);

    calendar::CalendarWindowLogic window(
        calendar::CalendarWindowContext{*f.protocol, f.prompter, f.workingDate, f.period, false, {}, Qt::Sunday});
    window.saveSetup = [] {};
    ASSERT_EQ(test::RunTask(window.load()), calendar::CalendarWindowEnd::StaysOpen);
    window.showChosenYear(2027, 1);
    if (assigned) {
      for (int k = 0; k < 4; ++k) {
        const QDate first = week1Of2027.addDays(7 * k);
        ASSERT_EQ(window.weeks().doubleClick(first, first.addDays(6), 1), calendar::RangeOutcome::Stored) << k;
      }
      window.weeks().panelClick(3, std::nullopt);
    }
    f.prompter.script(platform::Button::Yes);
    ASSERT_EQ(test::RunTask(window.saveExit()), calendar::CalendarWindowEnd::Saved);
    auto main = f.openers->OpenMainFile();
    ASSERT_TRUE(main.ok());
    const auto saved = YearWeeks(*main, 2027);
    ASSERT_EQ(saved.size(), 52u);
    main->close();

    f.workingDate = QDate(2027, 1, 1);
    EnsureDefaultCalendar(*f.ctx);
    main = f.openers->OpenMainFile();
    ASSERT_TRUE(main.ok());
    database::CurrentPeriod period;
    ASSERT_EQ(calendar::FindCurrentWeek(*main, f.workingDate, period), calendar::WeekLookup::Found);
    EXPECT_TRUE(calendar::HasAssignedWeek(period));
    EXPECT_EQ(period.LocalPeriodMonth, 1);
    EXPECT_EQ(period.LocalPeriodWeek, 1);
    const auto after = YearWeeks(*main, 2027);
    if (assigned) {
      EXPECT_EQ(after, saved);
    } else {
      ASSERT_EQ(after.size(), 52u);
      EXPECT_EQ(after.front(), std::make_tuple(1, 1, week1Of2027));
      EXPECT_EQ(after.back(), std::make_tuple(12, 5, week1Of2027.addDays(7 * 51)));
    }
    main->close();
  }
}

TEST(CalendarYearTest, DecemberDaysOfWeekOneBelongToTheNextYear) {
  EXPECT_EQ(CalendarYear(QDate(2026, 12, 26)), 2026);  // Saturday before the week of 1 January 2027
  EXPECT_EQ(CalendarYear(QDate(2026, 12, 27)), 2027);  // Sunday: that week holds 1 January 2027
  EXPECT_EQ(CalendarYear(QDate(2027, 1, 2)), 2027);
  EXPECT_EQ(CalendarYear(QDate(2026, 6, 30)), 2026);
}

TEST(WindowPositionTest, FirstStartStoresThePlacementAndALargeStoredSizeIsCapped) {
  test::StartupFixture f;
  HeadlessMainView view;
  RestoreScreenPosition(*f.ctx, view);
  EXPECT_EQ(view.placement().width, 11400);

  database::WindowPlacement wide = view.placement();
  wide.width = 15000;
  wide.height = 9000;
  wide.left = 300;
  ASSERT_TRUE(database::WriteScreenPosition(f.openers->MainFileDb(), wide).ok());
  HeadlessMainView next;
  RestoreScreenPosition(*f.ctx, next);
  EXPECT_EQ(next.placement().width, 12000);
  EXPECT_EQ(next.placement().height, 8820);
  EXPECT_EQ(next.placement().left, 300);
}

}  // namespace
}  // namespace si::startup
