/*
 * Drives the import window against a temporary program folder and a real ImportWindowLogic,
 * checking the grid and buttons through the window's widget accessors. WindowWorld builds the
 * database fixture, period, file openers and receivables context the logic needs. It also counts
 * calls to the two callbacks handed to the logic: the first runs when the window is built, the
 * second when it closes. Each test builds its own world, so both counters start at zero.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "database/openers.h"
#include "support/database_fixture.h"
#include "support/net_harness.h"
#include "tools/import_window_logic.h"
#include "tools/ui/import_window.h"

namespace si::tools::ui {
namespace {

// The window over a temporary program folder, counting the listeners it stops and reopens.
struct WindowWorld {
  test::NetHarness h;
  test::DatabaseFixture f;
  database::CurrentPeriod period;
  // Members initialise in declaration order, so f and period must stay declared above openers, and
  // everything arContext and logic refer to must stay above them.
  database::FileOpeners openers{*f.protocol, period};
  double workingDate = 45300;
  QString site = QStringLiteral("ABC");
  QString computer = QStringLiteral("PC1");
  ar::ARContext arContext{*f.protocol, openers, period, workingDate, site, computer};
  net::ModuleMap modules;
  int stopped = 0;
  int listening = 0;
  // Both lambdas capture this, so they bump the counters of this world: the first counts stops,
  // the second counts reopened listening.
  ImportWindowLogic logic{ImportLinks{h.env, modules, h.prompter, arContext, computer},
                          {[this] { ++stopped; }, [this] { ++listening; }}};
};

TEST(ImportWindowTest, EnterSearchesTheGridShowsTheRowsAndTheCloseBoxListensAgain) {
  WindowWorld w;
  // The lambda drops the name and task it is handed, so no task given to it runs in this test.
  ImportWindow window(w.logic, [](const QString&, std::function<QCoro::Task<>()>) {});
  // Building the window alone has already stopped listening once, and with an empty grid neither
  // command is enabled.
  EXPECT_EQ(w.stopped, 1);
  EXPECT_FALSE(window.Command2()->isEnabled());
  EXPECT_FALSE(window.Command3()->isEnabled());

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("ar.csv"));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The first line's amount 1234.5 shows as "1.234,50". The second line's 31/02/2004 is no real
    // day, so its status reads "Date ?" with a tooltip.
    out.write("1,C001,05/01/2004,INV1,R1,1234.5,0,0,0,30,CF\n2,C002,31/02/2004,INV2,R2,1,0,0,0,30,CF\n");
  }
  QTest::keyClicks(window.Text1(), file);
  QTest::keyClick(window.Text1(), Qt::Key_Return);
  ASSERT_EQ(window.Flex1()->rowCount(), 3) << "two rows and the empty one below";
  EXPECT_EQ(window.Flex1()->item(0, 1)->text(), QStringLiteral("Not Verified"));
  EXPECT_EQ(window.Flex1()->item(0, 6)->text(), QStringLiteral("1.234,50"));
  EXPECT_EQ(window.Flex1()->item(1, 1)->text(), QStringLiteral("Date ?"));
  EXPECT_FALSE(window.Flex1()->item(1, 1)->toolTip().isEmpty());
  EXPECT_TRUE(window.Command2()->isEnabled());

  // Any key typed into the path box empties the grid, which disables Command2 again.
  QTest::keyClick(window.Text1(), Qt::Key_X);
  EXPECT_FALSE(window.Command2()->isEnabled()) << "typing empties the grid";

  window.show();
  window.close();
  // Closing the window calls the logic's second callback exactly once.
  EXPECT_EQ(w.listening, 1);
}

TEST(ImportWindowTest, EveryHeadingFitsItsColumn) {
  WindowWorld w;
  ImportWindow window(w.logic, [](const QString&, std::function<QCoro::Task<>()>) {});
  // Each heading's text width, measured in its own font, must not exceed its column width, so no
  // heading is cut off.
  for (int c = 0; c < window.Flex1()->columnCount(); ++c) {
    const QTableWidgetItem* heading = window.Flex1()->horizontalHeaderItem(c);
    EXPECT_LE(QFontMetrics(heading->font()).horizontalAdvance(heading->text()),
              window.Flex1()->columnWidth(c))
        << heading->text().toStdString();
  }
}

}  // namespace
}  // namespace si::tools::ui
