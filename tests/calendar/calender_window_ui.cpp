/*
 * Drives the calendar window through Qt test events over a real CalendarWindowLogic on the
 * fixture's calendar files, then drives RunCalenderWindow the way the menu and the start-up call
 * it. Each fixture gives the window a command runner that stores the command and starts its
 * coroutine at once, so both the callable and its task stay alive while the task is suspended.
 * Prompter answers are scripted before each action that asks a question, and the tests read back
 * the prompts that were shown. The window refers to the logic, which must already be loaded when
 * the window is built.
 */
#include <gtest/gtest.h>

#include <QApplication>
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
#include "calendar/ui/calender_session.h"
#include "calendar/ui/calender_window.h"
#include "calendar/ui/range_month_view.h"
#include "dao/recordset.h"
#include "text/day_serial.h"

namespace si::calendar::ui {
namespace {

using platform::Button;
using testing::CalendarFiles;
using testing::LockHolder;
using testing::RunNow;

// The window's "today", a Sunday, which is also the first day of the week 1–7 March that the tests
// enter.
const QDate kToday(2026, 3, 1);

// Member order matters for teardown: tasks are destroyed before the commands they run from, and
// the window before the logic it refers to.
class CalenderWindowTest : public ::testing::Test, protected CalendarFiles {
 protected:
  void SetUp() override {
    database::CurrentPeriod period;
    period.LocalPeriodWeek = 2;
    period.LocalPeriodMonth = 3;
    period.InternationalWeek = 10;
    period.ClosingReport = 1;
    // Local week 2, period month 3 and international week 10 come back as label texts in the first
    // test; the recalculation callback only counts its calls.
    CalendarWindowContext ctx{*f.protocol, f.prompter,           kToday,    period,
                              true,        [this] { ++forced; }, Qt::Sunday};
    // Points the logic at the fixture's own settings so a test can see what the window writes into
    // them.
    ctx.settings = &settings;
    logic = std::make_unique<CalendarWindowLogic>(ctx);
    logic->saveSetup = [this] { ++setupSaved; };
    // The window is built over an already loaded logic, so load has to report StaysOpen first.
    ASSERT_EQ(RunNow(logic->load()), CalendarWindowEnd::StaysOpen);
    window = std::make_unique<CalenderWindow>(*logic,
                                              [this](const QString&, std::function<QCoro::Task<>()> command) {
                                                commands.push_back(std::move(command));
                                                // The task is started from the stored copy, not from
                                                // the parameter, because the coroutine may still use
                                                // the callable after this lambda returns.
                                                tasks.push_back(commands.back()());
                                              });
    // Shown, so that visibility checks and mouse and key events on child widgets behave as on
    // screen.
    window->show();
  }

  // Double-clicks column 1 of the given grid row.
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

// The labels come from the period in SetUp: Label13 shows the local week (2) and Label10 the
// international week (10).
TEST_F(CalenderWindowTest, AChosenRangeDoubleClickedBecomesAWeekAndItsPanelMarksItClosing) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Calender Setting by Marvane International"));
  EXPECT_EQ(window->Label13()->text(), QStringLiteral("2"));
  EXPECT_EQ(window->Label10()->text(), QStringLiteral("10"));
  EXPECT_TRUE(window->SSPanel3()->isVisible());
  EXPECT_EQ(window->Flex1()->item(0, 2)->text(), QStringLiteral("T o"));
  EXPECT_EQ(window->Flex1()->item(3, 0)->text(), QStringLiteral("III"));

  // Chooses Sunday to Saturday, seven days.
  window->MonthView1()->chooseRange(QDate(2026, 3, 1), QDate(2026, 3, 7));
  doubleClickRow(4);
  // The double-click was on row 4, but the week lands in row 1, the first week row.
  EXPECT_EQ(window->Flex1()->item(1, 1)->text(), QStringLiteral("01 Mar 2026"));
  EXPECT_EQ(window->Flex1()->item(1, 2)->text(), QStringLiteral("07 Mar 2026"));
  // A new week starts as not closing, and only its own panel is enabled; the panel of the next,
  // empty row is not.
  EXPECT_EQ(window->SSPanel1(0)->text(), QStringLiteral("No"));
  ASSERT_TRUE(window->SSPanel1(0)->isEnabled());
  EXPECT_FALSE(window->SSPanel1(1)->isEnabled());
  QTest::mouseClick(window->SSPanel1(0), Qt::LeftButton);
  EXPECT_EQ(window->SSPanel1(0)->text(), QStringLiteral("Yes"));
  EXPECT_TRUE(window->SSPanel1(0)->isChecked());

  // A refused range shows its message and leaves the grid.
  window->MonthView1()->chooseRange(QDate(2026, 3, 8), QDate(2026, 3, 13));
  // 8–13 March is only six days, so the range is refused with the seven-day message and row 2
  // stays empty.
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

  // In this fixture a double-click on Label15 reaches the recalculation callback exactly once.
  QTest::mouseDClick(window->Label15(), Qt::LeftButton);
  EXPECT_EQ(forced, 1);
}

TEST_F(CalenderWindowTest, EscAsksTheExitQuestionInTheListedControlsOnly) {
  const std::vector<std::pair<const char*, QWidget*>> asking = {
      {"Exit button", window->Command1()}, {"work-station list", window->Combo1()},
      {"Add New", window->Command4()},     {"Remove", window->Command5()},
      {"address", window->Text1()},        {"work-station name", window->Text2()},
      {"login password", window->Text3()}, {"work-station password", window->Text4()}};
  for (const auto& [name, control] : asking) {
    // Cancel is scripted for each control, so the exit question is answered and the window stays
    // open for the next one.
    f.prompter.script(Button::Cancel);
    const qsizetype before = f.prompter.shown().size();
    QTest::keyClick(control, Qt::Key_Escape);
    ASSERT_EQ(f.prompter.shown().size(), before + 1) << name;
    EXPECT_EQ(f.prompter.shown().back().text, QStringLiteral("Are you sure want to Exit ?")) << name;
    EXPECT_TRUE(window->isVisible()) << name;
  }
  for (QWidget* control : std::vector<QWidget*>{window->Flex1(), window->Text7(), window->MonthView1(),
                                                window->Command2(), window->Text5(0)}) {
    QTest::keyClick(control, Qt::Key_Escape);
  }
  // The prompt count still equals the eight asking controls, so none of the five others added a
  // prompt.
  EXPECT_EQ(f.prompter.shown().size(), static_cast<qsizetype>(asking.size())) << "elsewhere Esc does nothing";
  // A plain close() leaves the window visible.
  window->close();
  EXPECT_TRUE(window->isVisible()) << "no close box";

  // Ok to the exit question makes the window finish with kLeft.
  f.prompter.script(Button::Ok);
  QTest::keyClick(window->Text1(), Qt::Key_Escape);
  EXPECT_EQ(window->result(), CalenderWindow::kLeft);
  EXPECT_EQ(f.prompter.unexpected(), 0);
}

TEST_F(CalenderWindowTest, SaveExitFinishesWithSaved) {
  f.prompter.script(Button::Yes);
  QTest::mouseClick(window->Command2(), Qt::LeftButton);
  EXPECT_EQ(window->result(), CalenderWindow::kSaved);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(setupSaved, 1);
  EXPECT_EQ(f.prompter.unexpected(), 0);
}

// Edits the working copy behind the window, then sends a WindowActivate event. The event reloads
// the grid, writes the role back into the settings and keeps the address as typed.
TEST_F(CalenderWindowTest, EachActivationShowsTheWorkingCopyAfreshAndWritesTheRoleAgain) {
  // A week of period month 3 reaches the working copy behind the window's back.
  {
    dao::Database db = mainSI();
    auto rows = db.openRecordset(WorkingCopyName(2026));
    ASSERT_TRUE(rows.ok());
    // Scans for the row of international week 10; if there is none, eof fails the next assertion.
    while (!rows->eof() && rows->value(QStringLiteral("InternationalWeek"))->toLongOr(0) != 10)
      ASSERT_TRUE(rows->moveNext().ok());
    ASSERT_FALSE(rows->eof());
    ASSERT_TRUE(rows->edit().ok());
    ASSERT_TRUE(
        rows->setValue(QStringLiteral("StartDate"), dao::Value::date(text::DayNumber(QDate(2026, 3, 1))))
            .ok());
    ASSERT_TRUE(
        rows->setValue(QStringLiteral("EndDate"), dao::Value::date(text::DayNumber(QDate(2026, 3, 7)))).ok());
    ASSERT_TRUE(rows->setValue(QStringLiteral("LocalPeriodMonth"), dao::Value(3)).ok());
    ASSERT_TRUE(rows->setValue(QStringLiteral("LocalPeriodWeek"), dao::Value(1)).ok());
    ASSERT_TRUE(rows->update().ok());
    rows->close();
  }
  // Before the activation the grid still shows nothing for the changed week.
  EXPECT_TRUE(window->Flex1()->item(1, 1)->text().isEmpty());
  // Zeroed, so that the equality checked after activation proves the role was written again.
  settings.ComputerSetupCalender = 0;
  window->Text1()->setText(QStringLiteral("10.1.1.1"));
  QEvent activation(QEvent::WindowActivate);
  QApplication::sendEvent(window.get(), &activation);
  EXPECT_EQ(window->Flex1()->item(1, 1)->text(), QStringLiteral("01 Mar 2026"));
  EXPECT_EQ(settings.ComputerSetupCalender, logic->setup()->boxes().role);
  EXPECT_EQ(logic->setup()->boxes().address, QStringLiteral("10.1.1.1")) << "the boxes as typed";
  // Focus goes to the address box only when the role is 1.
  if (logic->setup()->boxes().role == 1) { EXPECT_EQ(window->focusWidget(), window->Text1()); }
}

TEST_F(CalenderWindowTest, TheSetupSideRegistersStationsAndKeepsTheInfoCenterModules) {
  // Defaults before any edit: the address box text and twelve module entries.
  EXPECT_EQ(window->Text1()->text(), QStringLiteral("192.168.0.1"));
  EXPECT_EQ(window->Combo2()->count(), 12);
  window->Text2()->clear();
  // The name box filters its input. "ws-01abcdefghijklmno" loses the hyphen, is made upper case
  // and is cut to 14 characters, giving WS01ABCDEFGHIJ.
  QTest::keyClicks(window->Text2(), QStringLiteral("ws-01abcdefghijklmno"));
  EXPECT_EQ(window->Text2()->text(), QStringLiteral("WS01ABCDEFGHIJ")) << "capitals and digits, 14 at most";
  QTest::mouseClick(window->Command4(), Qt::LeftButton);
  ASSERT_EQ(window->Combo1()->count(), 1);
  // The list entry carries a trailing blank after the name.
  EXPECT_EQ(window->Combo1()->itemText(0), QStringLiteral("WS01ABCDEFGHIJ "));
  // Adding the same station again is refused with the duplicate message.
  QTest::mouseClick(window->Command4(), Qt::LeftButton);
  EXPECT_EQ(f.prompter.shown().back().text, QStringLiteral("Duplicate TCP/IP. Please retry another one."));

  // Purchase Order falls back to Inventory; this server stays.
  window->Combo2()->activated(2);
  // Activating entry 2 falls back to entry 1, while entry 5 is kept.
  EXPECT_EQ(window->Combo2()->currentIndex(), 1);
  window->Combo2()->activated(5);
  EXPECT_EQ(window->Combo2()->currentIndex(), 5);

  // A module row without an address is not tested.
  QTest::mouseClick(window->Command6(3), Qt::LeftButton);
  // Pinging a module row with no address gives a message, and the row's status label keeps its
  // prompt text.
  EXPECT_EQ(f.prompter.shown().back().text, QStringLiteral("You must enter TCP/IP before Pinging..."));
  EXPECT_EQ(window->Label24(3)->text(), QStringLiteral("<-- Click"));
}

TEST_F(CalenderWindowTest, ExitConfirmedFinishesWithLeft) {
  f.prompter.script(Button::Ok);
  QTest::mouseClick(window->Command1(), Qt::LeftButton);
  EXPECT_EQ(window->result(), CalenderWindow::kLeft);
}

// The window as the menu and the start-up open it.
class CalenderSessionTest : public ::testing::Test, protected CalendarFiles {
 protected:
  CalendarWindowContext context() { return {*f.protocol, f.prompter, kToday, {}, false, {}, Qt::Sunday}; }
  // dialogResult receives the window's result code, and saved counts the refreshes after a save.
  CalenderCaller caller(bool startup) {
    CalenderCaller c;
    c.startup = startup;
    c.dialogResult = &dialogResult;
    c.saved = [this] { ++refreshed; };
    return c;
  }
  // Starts the session; it runs until the window finishes.
  void start(bool startup) {
    // A lambda with no captures takes the fixture pointer and the flag as parameters, which are
    // copied into the coroutine frame; captures would die with the temporary lambda. run holds the
    // task, and end is set only when the window finishes.
    run = [](CalenderSessionTest* t, bool fromStartup) -> QCoro::Task<> {
      t->end = co_await RunCalenderWindow(
          t->context(), t->caller(fromStartup),
          [t](const QString&, std::function<QCoro::Task<>()> command) {
            t->commands.push_back(std::move(command));
            t->tasks.push_back(t->commands.back()());
          },
          nullptr);
    }(this, startup);
  }
  // Returns the visible CalenderWindow among the top-level widgets, or nullptr when the session
  // never opened one.
  static CalenderWindow* openWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* window = qobject_cast<CalenderWindow*>(w); window && window->isVisible()) return window;
    }
    return nullptr;
  }

  // Preset to 1 in the in-use test so that it shows whether the session changed it.
  int dialogResult = 0;
  int refreshed = 0;
  std::optional<CalendarWindowEnd> end;
  std::optional<QCoro::Task<>> run;
  std::vector<std::function<QCoro::Task<>()>> commands;
  std::vector<QCoro::Task<>> tasks;
};

TEST_F(CalenderSessionTest, CancelOnTheInUseBoxEndsTheStartUpOnlyAndOpensNoWindow) {
  dao::Database db = mainSI();
  // A complete 2026 is written to the main file before both passes.
  writeYear(db, YearTableName(2026), CalendarFiles::Weeks(1, 52, QDate(2025, 12, 28)));
  for (const bool startup : {true, false}) {
    SCOPED_TRACE(startup ? "start-up" : "menu");
    dialogResult = 1;
    end.reset();
    // Another engine holds the main file for one pass and releases it when the iteration ends.
    // Where that is impossible, the whole test is skipped.
    LockHolder other(f.protocol->PathOf(database::FileOpeners::MainSI()),
                     f.protocol->passwords().sharedFilePassword());
    if (!other.holding()) GTEST_SKIP() << "cannot hold the file from a second engine";
    // Cancel on the in-use box ends the session as Cancelled without opening the window.
    f.prompter.script(Button::Cancel);
    start(startup);
    ASSERT_EQ(end, CalendarWindowEnd::Cancelled);
    EXPECT_EQ(f.prompter.shown().back().text,
              QStringLiteral("Somebody is openning QOV(R)-System Calender. Please close it to continue."));
    // Only the start-up pass writes kLeft into dialogResult; from the menu it stays 1.
    EXPECT_EQ(dialogResult, startup ? CalenderWindow::kLeft : 1);
    EXPECT_EQ(openWindow(), nullptr);
    EXPECT_EQ(refreshed, 0);
  }
}

TEST_F(CalenderSessionTest, SaveExitGivesOneAndRefreshesAndExitGivesFive) {
  f.prompter.script(Button::Yes);
  start(false);
  CalenderWindow* window = openWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(end.has_value());
  // From the menu, Save-Exit ends the session as Saved, writes kSaved and refreshes once.
  QTest::mouseClick(window->Command2(), Qt::LeftButton);
  ASSERT_EQ(end, CalendarWindowEnd::Saved);
  EXPECT_EQ(dialogResult, CalenderWindow::kSaved);
  EXPECT_EQ(refreshed, 1);

  f.prompter.script(Button::Ok);
  start(true);
  window = openWindow();
  ASSERT_NE(window, nullptr);
  // From the start-up, Esc and Ok end the session as Left, with kLeft and no further refresh.
  QTest::keyClick(window->Command1(), Qt::Key_Escape);
  ASSERT_EQ(end, CalendarWindowEnd::Left);
  EXPECT_EQ(dialogResult, CalenderWindow::kLeft);
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(f.prompter.unexpected(), 0);
}

}  // namespace
}  // namespace si::calendar::ui
