#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <vector>

#include "calendar/calendar_fixture.h"
#include "calendar/calendar_tables.h"
#include "calendar/calendar_window_logic.h"
#include "calendar/ui/calender_window.h"
#include "calendar/ui/range_month_view.h"

namespace si::calendar::ui {
namespace {

using platform::Button;
using testing::CalendarFiles;
using testing::RunNow;

const QDate kToday(2026, 3, 1);

class CalenderWindowTest : public ::testing::Test, protected CalendarFiles {
 protected:
  void SetUp() override {
    database::CurrentPeriod period;
    period.LocalPeriodWeek = 2;
    period.LocalPeriodMonth = 3;
    period.InternationalWeek = 10;
    period.ClosingReport = 1;
    CalendarWindowContext ctx{*f.protocol, f.prompter,           kToday,    period,
                              true,        [this] { ++forced; }, Qt::Sunday};
    ctx.settings = &settings;
    logic = std::make_unique<CalendarWindowLogic>(ctx);
    logic->saveSetup = [this] { ++setupSaved; };
    ASSERT_EQ(RunNow(logic->load()), CalendarWindowEnd::StaysOpen);
    window = std::make_unique<CalenderWindow>(*logic,
                                              [this](const QString&, std::function<QCoro::Task<>()> command) {
                                                commands.push_back(std::move(command));
                                                tasks.push_back(commands.back()());
                                              });
    window->show();
  }

  void doubleClickRow(int row) {
    QTableWidget* grid = window->Flex1();
    const QRect cell = grid->visualItemRect(grid->item(row, 1));
    // An item view takes a double-click only on the cell pressed before.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  }

  std::unique_ptr<CalendarWindowLogic> logic;
  std::unique_ptr<CalenderWindow> window;
  std::vector<std::function<QCoro::Task<>()>> commands;
  std::vector<QCoro::Task<>> tasks;
  int forced = 0;
  int setupSaved = 0;
  ComputerSetupSettings settings;
};

TEST_F(CalenderWindowTest, AChosenRangeDoubleClickedBecomesAWeekAndItsPanelMarksItClosing) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Calender Setting by Marvane International"));
  EXPECT_EQ(window->Label13()->text(), QStringLiteral("2"));
  EXPECT_EQ(window->Label10()->text(), QStringLiteral("10"));
  EXPECT_TRUE(window->SSPanel3()->isVisible());
  EXPECT_EQ(window->Flex1()->item(0, 2)->text(), QStringLiteral("T o"));
  EXPECT_EQ(window->Flex1()->item(3, 0)->text(), QStringLiteral("III"));

  window->MonthView1()->chooseRange(QDate(2026, 3, 1), QDate(2026, 3, 7));
  doubleClickRow(4);
  EXPECT_EQ(window->Flex1()->item(1, 1)->text(), QStringLiteral("01 Mar 2026"));
  EXPECT_EQ(window->Flex1()->item(1, 2)->text(), QStringLiteral("07 Mar 2026"));
  EXPECT_EQ(window->SSPanel1(0)->text(), QStringLiteral("No"));
  ASSERT_TRUE(window->SSPanel1(0)->isEnabled());
  EXPECT_FALSE(window->SSPanel1(1)->isEnabled());
  QTest::mouseClick(window->SSPanel1(0), Qt::LeftButton);
  EXPECT_EQ(window->SSPanel1(0)->text(), QStringLiteral("Yes"));
  EXPECT_TRUE(window->SSPanel1(0)->isChecked());

  // A refused range shows its message and leaves the grid.
  window->MonthView1()->chooseRange(QDate(2026, 3, 8), QDate(2026, 3, 13));
  doubleClickRow(2);
  ASSERT_FALSE(f.prompter.shown().isEmpty());
  EXPECT_EQ(f.prompter.shown().back().text,
            QStringLiteral("You must Select 7 days in a week. Please retry."));
  EXPECT_TRUE(window->Flex1()->item(2, 1)->text().isEmpty());

  // Another month: its own (empty) grid; back again shows the week.
  window->MonthView1()->setCurrentPage(2026, 4);
  EXPECT_TRUE(window->Flex1()->item(1, 1)->text().isEmpty());
  EXPECT_EQ(window->Label15()->text(), QStringLiteral("4"));
  window->MonthView1()->setCurrentPage(2026, 3);
  EXPECT_EQ(window->Flex1()->item(1, 1)->text(), QStringLiteral("01 Mar 2026"));

  QTest::mouseDClick(window->Label15(), Qt::LeftButton);
  EXPECT_EQ(forced, 1);
}

TEST_F(CalenderWindowTest, EscAsksTheExitQuestionAndSaveExitFinishesWithSaved) {
  f.prompter.script(Button::Cancel);
  QTest::keyClick(window->Flex1(), Qt::Key_Escape);
  EXPECT_EQ(f.prompter.shown().back().text, QStringLiteral("Are you sure want to Exit ?"));
  EXPECT_TRUE(window->isVisible());
  window->close();
  EXPECT_TRUE(window->isVisible()) << "no close box";

  f.prompter.script(Button::Yes);
  QTest::mouseClick(window->Command2(), Qt::LeftButton);
  EXPECT_EQ(window->result(), CalenderWindow::kSaved);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(setupSaved, 1);
  EXPECT_EQ(f.prompter.unexpected(), 0);
}

TEST_F(CalenderWindowTest, TheSetupSideRegistersStationsAndKeepsTheInfoCenterModules) {
  EXPECT_EQ(window->Text1()->text(), QStringLiteral("192.168.0.1"));
  EXPECT_EQ(window->Combo2()->count(), 12);
  window->Text2()->clear();
  QTest::keyClicks(window->Text2(), QStringLiteral("ws-01abcdefghijklmno"));
  EXPECT_EQ(window->Text2()->text(), QStringLiteral("WS01ABCDEFGHIJ")) << "capitals and digits, 14 at most";
  QTest::mouseClick(window->Command4(), Qt::LeftButton);
  ASSERT_EQ(window->Combo1()->count(), 1);
  EXPECT_EQ(window->Combo1()->itemText(0), QStringLiteral("WS01ABCDEFGHIJ "));
  QTest::mouseClick(window->Command4(), Qt::LeftButton);
  EXPECT_EQ(f.prompter.shown().back().text, QStringLiteral("Duplicate TCP/IP. Please retry another one."));

  // Purchase Order falls back to Inventory; this server stays.
  window->Combo2()->activated(2);
  EXPECT_EQ(window->Combo2()->currentIndex(), 1);
  window->Combo2()->activated(5);
  EXPECT_EQ(window->Combo2()->currentIndex(), 5);

  // A module row without an address is not tested.
  QTest::mouseClick(window->Command6(3), Qt::LeftButton);
  EXPECT_EQ(f.prompter.shown().back().text, QStringLiteral("You must enter TCP/IP before Pinging..."));
  EXPECT_EQ(window->Label24(3)->text(), QStringLiteral("<-- Click"));
}

TEST_F(CalenderWindowTest, ExitConfirmedFinishesWithLeft) {
  f.prompter.script(Button::Ok);
  QTest::mouseClick(window->Command1(), Qt::LeftButton);
  EXPECT_EQ(window->result(), CalenderWindow::kLeft);
}

}  // namespace
}  // namespace si::calendar::ui
