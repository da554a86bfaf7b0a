/*
 * Builds the real main window, ServerSIWindow, over the same StartupRunner and MainWindowLogic as
 * the headless tests, with idle listeners and a command launcher. It is checked through its
 * actions and status panels. The window is the logic's view and is linked back with setLogic
 * before it is shown, so menu actions, panel clicks and close requests reach the logic. Tests that
 * start asynchronous work pump events until the registry has no live operations.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "net/scheduler.h"
#include "net/service_identity.h"
#include "platform/wait_window.h"
#include "startup/client_listeners.h"
#include "startup/command_launcher.h"
#include "startup/local_settings.h"
#include "startup/main_window_logic.h"
#include "startup/startup_runner.h"
#include "startup/ui/server_si_window.h"
#include "startup_fixture.h"

namespace si::startup::ui {
namespace {

// Listener double that accepts every call, reports nothing listening and records nothing.
class IdleListeners : public ClientListeners {
 public:
  bool listen(ClientListener) override { return true; }
  void close(ClientListener) override {}
  bool isListening(ClientListener) const override { return false; }
  quint16 port(ClientListener) const override { return 0; }
  void stopListening() override {}
  void closeAllConnectionAndFiles() override {}
  void openAllConnections() override {}
  void endClientSockets() override {}
};

struct WindowFixture : test::StartupFixture {
  // Declaration order matters here: launcher comes before window, and window comes before runner
  // and logic, which take it as their view. The lambda supplies the text that status panel 9
  // shows.
  WindowFixture()
      : launcher(scheduler, registry),
        window(counters, launcher, [] { return QStringLiteral(" 2"); }),
        runner(*ctx, calls, listeners, window, wait, scheduler, registry, [](int) {}),
        logic(*ctx, runner, listeners, window, asker, windows, ExitHooks{}) {
    LoadLocalSettings(*ctx);
    // The window is linked to the logic only after both exist. setLogic is called again when the
    // connected windows change, as the general-ledger test does.
    window.setLogic(&logic);
    window.show();
  }
  ~WindowFixture() {
    test::PumpUntil([this] { return registry.live() == 0; });
  }
  net::Scheduler scheduler;
  net::OperationRegistry registry;
  net::Counters counters;
  CommandLauncher launcher;
  StartupCalls calls;
  IdleListeners listeners;
  platform::LoggingWaitWindow wait;
  MenuWindows windows;
  ServerSIWindow window;
  StartupRunner runner;
  MainWindowLogic logic;
};

TEST(ServerSIWindowTest, MenusAsBuilt) {
  WindowFixture f;
  EXPECT_EQ(f.window.windowTitle(), QStringLiteral("SALES-INVOICE Pello by Marvane International"));
  // Each menu action is looked up by object name, with its caption, its shortcut and whether it
  // shows.
  struct Entry {
    const char* name;
    const char* caption;
    QKeySequence shortcut;
    bool visible;
  } entries[] = {
      {"mnuCalenderMaintenance", "&Calender", QKeySequence(Qt::Key_F2), true},
      {"mnuPrincipalMaintenance", "&Master Customer", {}, false},
      {"mnuGeneralLedger", "&General Ledger", {}, false},
      {"mnuWordsMaintenance", "&Word's Maintenance", {}, true},
      {"mnuImportConsolidation", "Import C&onsolidation", {}, true},
      {"mnuBackUpAndRestore", "&BackUp And Restore", QKeySequence(Qt::CTRL | Qt::Key_B), true},
      {"mnuExit", "E &x i t", QKeySequence(Qt::CTRL | Qt::Key_X), true},
      {"mnuReFresh", "&Re-Fresh", QKeySequence(Qt::Key_F5), true},
      {"mnuImportARDataFromOthers", "&Import AR Data from Others", QKeySequence(Qt::Key_F11), true},
      {"mnuSaveScreenPosition", "&Save Screen Position", QKeySequence(Qt::CTRL | Qt::Key_S), true},
      {"mnuAutoStartSetting", "&Auto-Start Setting", QKeySequence(Qt::CTRL | Qt::Key_A), true},
      {"mnuCompareSLvsGLDetailsJournal", "&Compare SI vs GL Details Journal",
       QKeySequence(Qt::CTRL | Qt::Key_C), false},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    QAction* act = f.window.action(QLatin1String(e.name));
    ASSERT_NE(act, nullptr);
    EXPECT_EQ(act->text(), QLatin1String(e.caption));
    EXPECT_EQ(act->shortcut(), e.shortcut);
    EXPECT_EQ(act->isVisible(), e.visible);
  }
  EXPECT_FALSE(f.window.helpMenu()->menuAction()->isVisible());
  // Windows of subsystems not connected here: their entries are disabled.
  EXPECT_FALSE(f.window.action(QStringLiteral("mnuBackUpAndRestore"))->isEnabled());
  EXPECT_TRUE(f.window.action(QStringLiteral("mnuSaveScreenPosition"))->isEnabled());
  // Status panel 9 shows the text from the constructor's lambda.
  EXPECT_EQ(f.window.statusPanel(9)->text(), QStringLiteral(" 2"));
}

TEST(ServerSIWindowTest, TheGeneralLedgerEntryShowsOnceItsWindowIsConnected) {
  WindowFixture f;
  int opened = 0;
  // Setting generalLedger and then calling setLogic again makes the entry visible and enabled.
  f.windows.generalLedger = [&opened] { ++opened; };
  f.window.setLogic(&f.logic);
  // The entry is protected, so the scripted pw answers the operator password before the window
  // opens.
  f.passwords.loginPassword = QStringLiteral("pw");
  f.asker.type(QStringLiteral("pw"));
  QAction* ledger = f.window.action(QStringLiteral("mnuGeneralLedger"));
  EXPECT_TRUE(ledger->isVisible());
  ASSERT_TRUE(ledger->isEnabled());
  ledger->trigger();
  ASSERT_TRUE(test::PumpUntil([&] { return opened == 1; }));
}

TEST(ServerSIWindowTest, StatusPanelsFollowTheCounters) {
  WindowFixture f;
  // One received count shows in panel 7. The invoice family's panel shows in panel 3, red while
  // its alert is set.
  f.counters.countReceived();
  net::ClientPanel panel;
  panel.caption = QStringLiteral(" 3");
  panel.alert = true;
  panel.listening = true;
  f.counters.setPanel(net::Family::Invoice, panel);
  f.window.refreshPanels();
  EXPECT_EQ(f.window.statusPanel(7)->text(), QStringLiteral("1"));
  EXPECT_EQ(f.window.statusPanel(3)->text(), QStringLiteral(" 3"));
  EXPECT_EQ(f.window.statusPanel(3)->palette().color(QPalette::Window), QColor(192, 0, 0));
}

TEST(ServerSIWindowTest, HiddenModeByPanelRightClicksLogoAndHeader) {
  WindowFixture f;
  // Right-clicks follow the hidden-mode order; the logo and the header then reveal the hidden
  // entries, as in the headless test.
  for (int panel : kHiddenModeOrder) {
    QTest::mouseClick(f.window.statusPanel(panel), Qt::RightButton);
  }
  f.window.logoDoubleClicked();
  f.window.headerClicked();
  EXPECT_TRUE(f.window.action(QStringLiteral("mnuCompareSLvsGLDetailsJournal"))->isVisible());
  EXPECT_TRUE(f.window.action(QStringLiteral("sepAutoStart"))->isVisible());
}

TEST(ServerSIWindowTest, CloseButtonWithCancelKeepsTheWindow) {
  WindowFixture f;
  f.prompter.script(platform::Button::Cancel);
  // close() goes through the logic's exit question, and Cancel keeps the window visible.
  f.window.close();
  ASSERT_TRUE(test::PumpUntil([&] { return f.prompter.shown().size() == 1 && f.registry.live() == 0; }));
  EXPECT_EQ(f.prompter.shown()[0].text, QStringLiteral("Are you sure to Exit this Server ?"));
  EXPECT_TRUE(f.window.isVisible());
}

TEST(ServerSIWindowTest, SizeIsCappedAndThePlacementIsInTwips) {
  WindowFixture f;
  // A 2000 by 2000 resize is cut to at most 800 by 588.
  f.window.resize(2000, 2000);
  EXPECT_LE(f.window.width(), 800);
  EXPECT_LE(f.window.height(), 588);
  database::StoredPlacement stored;
  stored.width = 15000;
  stored.left = 300;
  // A stored width of 15000 is beyond the cap, so the window still ends up 800 wide.
  f.window.applyPlacement(stored);
  EXPECT_EQ(f.window.width(), 800);
}

}  // namespace
}  // namespace si::startup::ui
