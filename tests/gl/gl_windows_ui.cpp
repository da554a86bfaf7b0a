/*
 * Widget tests that drive the audit window and the GL account window through their real Qt
 * controls. The AuditWindowUi fixture wires an AuditWorld, an AuditWindowLogic for period month 3,
 * week 1, and a window whose runner starts each command at once. Each test adds its data to the
 * world, clicks or types, and pumps events until the logic stops running; only then does it read
 * the grid, the review list, labels, focus and clipboard. The GL account test builds its own
 * principal table, loads the setting logic, and checks that Enter saves a code into the chosen
 * principal and moves focus.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <vector>

#include "dao/recordset.h"
#include "database/openers.h"
#include "gl/audit_window_logic.h"
#include "gl/audit_world.h"
#include "gl/events_pass.h"
#include "gl/gl_account_setting.h"
#include "gl/ui/audit_window.h"
#include "gl/ui/gl_account_window.h"
#include "support/event_pump.h"

namespace si::gl::ui {
namespace {

using testing::AuditWorld;

// Tests add their data to `w` after the window is already shown, which is fine because nothing is
// read until Command2 starts a run.
struct AuditWindowUi : ::testing::Test {
  AuditWindowUi() {
    database::CurrentPeriod period;
    period.LocalPeriodMonth = 3;
    period.LocalPeriodWeek = 1;
    // Unlike the screenshot program, this context also passes a duration of zero milliseconds.
    logic = std::make_shared<AuditWindowLogic>(AuditWindowContext{*w.f.protocol, w.settings, w.f.prompter,
                                                                  QDate(2026, 3, 2), period,
                                                                  [] { return LetEventsRun(); },
                                                                  std::chrono::milliseconds(0)});
    // The runner stores each command before calling it, so the std::function the coroutine was
    // started from stays alive, and it keeps the task for the fixture's lifetime.
    window = std::make_unique<AuditWindow>(logic, [this](const QString&, std::function<QCoro::Task<>()> command) {
      commands.push_back(std::move(command));
      tasks.push_back(commands.back()());
    });
    window->show();
  }

  // Members are destroyed in reverse order, so the window goes first and the logic and the world
  // outlive it.
  AuditWorld w;
  std::shared_ptr<AuditWindowLogic> logic;
  std::unique_ptr<AuditWindow> window;
  std::vector<std::function<QCoro::Task<>()>> commands;
  std::vector<QCoro::Task<>> tasks;
};

// The one line is priced at 1234.5 in SI but posted as 1000 in the journal, so the run must flag
// 0001/SN. The header agrees with the line at 1234.5.
TEST_F(AuditWindowUi, ARunShowsTheGridTheListAndCopiesACell) {
  w.mapEverything();
  w.line(QStringLiteral("0001/SN"), QStringLiteral("A1"), 1234.5);
  w.header(QStringLiteral("0001/SN"), 1234.5, 1234.5, 0);
  w.sale(QStringLiteral("0001/SN"), 1000, QStringLiteral("A1"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("SI Log Comparison to General Ledger"));
  // The month box shows the period's month padded to two digits, so 3 becomes "03".
  EXPECT_EQ(window->Text1(1)->text(), QStringLiteral("03"));
  EXPECT_FALSE(window->Flex1()->isVisible());
  EXPECT_FALSE(window->Command3()->isEnabled());

  QTest::mouseClick(window->Command2(), Qt::LeftButton);
  // While a run is under way, both Command2 and Command1 are disabled.
  EXPECT_FALSE(window->Command2()->isEnabled()) << "no second run while one is under way";
  EXPECT_FALSE(window->Command1()->isEnabled());
  // PumpUntil turns a run that never finishes into a failed assertion rather than a hang.
  ASSERT_TRUE(test::PumpUntil([&] { return !logic->running(); }));
  EXPECT_TRUE(window->Flex1()->isVisible());
  EXPECT_TRUE(window->Command2()->isEnabled());
  EXPECT_TRUE(window->Command3()->isEnabled());
  EXPECT_EQ(window->Text1(3)->text(), QStringLiteral("1 Document(s) to Review"));
  ASSERT_EQ(window->Combo1()->count(), 1);
  EXPECT_EQ(window->Combo1()->itemText(0), QStringLiteral("0001/SN $ 2"));
  EXPECT_FALSE(window->ProgressBar1()->isVisible());
  EXPECT_EQ(window->SSPanel3()->text(), QStringLiteral("1"));
  QTableWidget* grid = window->Flex1();
  ASSERT_EQ(grid->rowCount(), 4);
  EXPECT_EQ(grid->item(1, 2)->text(), QStringLiteral("S/T1"));
  EXPECT_EQ(grid->item(0, 3)->background().color(), QColor(255, 128, 128));
  // Seq and the document number stay in view when the grid scrolls sideways.
  grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
  EXPECT_TRUE(window->fixedColumns()->isVisible());
  EXPECT_FALSE(window->fixedColumns()->isColumnHidden(1));
  EXPECT_TRUE(window->fixedColumns()->isColumnHidden(2));
  EXPECT_EQ(window->fixedColumns()->model()->index(1, 1).data().toString(), QString());
  EXPECT_EQ(window->fixedColumns()->model()->index(0, 1).data().toString(), QStringLiteral("0001/SN"));

  // The clipboard is first set to a known text, so the test can see that Ctrl+C really replaces
  // it.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  grid->setCurrentCell(0, 3);
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  // The copied text uses the grid's decimal comma, so 1234.5 becomes "1234,5". Copying the blank
  // cell in column 8 leaves that text in place.
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1234,5"));
  grid->setCurrentCell(0, 8);
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1234,5")) << "a blank cell copies nothing";
}

// The focus checks need an active window, so the test first waits for activation.
TEST_F(AuditWindowUi, PeriodBoxesTakeDigitsAndEnterMovesOn) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), test::kArrivalBoundMs));
  QLineEdit* month = window->Text1(1);
  month->setFocus();
  month->clear();
  // The non-digit 'a' is refused and only the '7' lands in the box. Enter then pads it to "07" and
  // moves focus to Text1(2); Enter there wraps round to Text1(0).
  QTest::keyClicks(month, QStringLiteral("a7"));
  EXPECT_EQ(month->text(), QStringLiteral("7"));
  QTest::keyClick(month, Qt::Key_Return);
  EXPECT_EQ(month->text(), QStringLiteral("07"));
  EXPECT_TRUE(window->Text1(2)->hasFocus());
  QTest::keyClick(window->Text1(2), Qt::Key_Return);
  EXPECT_TRUE(window->Text1(0)->hasFocus());
}

// Two principals, A and B, are written to the summary table the setting logic reads from.
TEST(GLAccountWindowUi, EnterSavesAndMovesToTheNextBox) {
  test::DatabaseFixture f;
  database::DataFile file = database::FileOpeners::SvrSumSI();
  file.makeFolder = true;
  auto summary = f.protocol->Open(file);
  ASSERT_TRUE(summary.ok());
  ASSERT_TRUE(summary->execute(QStringLiteral("CREATE TABLE ServerMasterPrincipalABC (Code Text(12), Name Text(50))")).ok());
  auto rs = summary->openRecordset(QStringLiteral("ServerMasterPrincipalABC"));
  ASSERT_TRUE(rs.ok());
  for (const char* code : {"A", "B"}) {
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("Code"), dao::Value::text(QLatin1String(code))).ok());
    ASSERT_TRUE(rs->update().ok());
  }
  rs->close();
  auto logic = std::make_shared<GLAccountSettingLogic>(*f.protocol, f.prompter, QDate(2026, 3, 2));
  ASSERT_EQ(logic->OpenGLAccountSetting(), GLAccountLoad::Loaded);
  GLAccountWindow window(logic);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::kArrivalBoundMs));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("GL Account Setting by Marvane International"));
  // Here activated is emitted before the index is set, the reverse of the screenshot program. In
  // both orders the window ends up on principal B and shows the logic's date in the panel.
  window.Combo2()->activated(1);
  window.Combo2()->setCurrentIndex(1);
  EXPECT_EQ(window.SSPanel3()->text(), QStringLiteral("Last Update on 02 March 2026"));
  window.Text1(0)->setFocus();
  QTest::keyClicks(window.Text1(0), QStringLiteral("1101"));
  // Enter saves what was typed into the chosen principal's first code, as principals()[1].codes[0]
  // shows, and moves focus on to the second box.
  QTest::keyClick(window.Text1(0), Qt::Key_Return);
  EXPECT_TRUE(window.Text1(1)->hasFocus());
  EXPECT_EQ(logic->principals()[1].codes[0], QStringLiteral("1101"));
  // Moving back to the previous box happens on the Up key's release, not on its press.
  QTest::keyRelease(window.Text1(1), Qt::Key_Up);
  EXPECT_TRUE(window.Text1(0)->hasFocus());
}

}  // namespace
}  // namespace si::gl::ui
