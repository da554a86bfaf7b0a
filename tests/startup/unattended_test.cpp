#include <gtest/gtest.h>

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
