#include <gtest/gtest.h>

#include <QFile>

#include "net/listener_closing_lock.h"
#include "net/scheduler.h"
#include "platform/wait_window.h"
#include "startup/client_listeners.h"
#include "startup/local_settings.h"
#include "startup/main_window_logic.h"
#include "startup/main_window_view.h"
#include "startup/startup_runner.h"
#include "startup_fixture.h"

namespace si::startup {
namespace {

using test::RunTask;

class RecordingListeners : public ClientListeners {
 public:
  bool listen(ClientListener) override { return true; }
  void close(ClientListener) override {}
  bool isListening(ClientListener) const override { return true; }
  quint16 port(ClientListener) const override { return 0; }
  void stopListening() override { log << QStringLiteral("stop"); }
  void closeAllConnectionAndFiles() override { log << QStringLiteral("close all"); }
  void openAllConnections() override { log << QStringLiteral("open all"); }
  void endClientSockets() override { log << QStringLiteral("end clients"); }
  QStringList log;
};

struct MenuFixture : test::StartupFixture {
  MenuFixture()
      : runner(*ctx, calls, listeners, view, wait, scheduler, registry, [](int) {}),
        logic(*ctx, runner, listeners, view, asker, windows, Hooks()) {
    LoadLocalSettings(*ctx);
  }
  ExitHooks Hooks() {
    ExitHooks hooks;
    hooks.showLoginPanel = [this] { ++loginPanels; };
    hooks.endProgram = [this](int code) { endedWith = code; };
    return hooks;
  }
  StartupCalls calls;
  RecordingListeners listeners;
  HeadlessMainView view;
  platform::LoggingWaitWindow wait;
  net::Scheduler scheduler;
  net::OperationRegistry registry;
  MenuWindows windows;
  StartupRunner runner;
  MainWindowLogic logic;
  int loginPanels = 0;
  std::optional<int> endedWith;
};

TEST(ExitTest, WithTheLoginCancelKeepsTheWindowAndOkBringsBackTheLoginPanel) {
  MenuFixture f;
  f.view.showWindow();
  f.prompter.script(platform::Button::Cancel);
  EXPECT_EQ(RunTask(f.logic.Exit()), false);
  EXPECT_EQ(f.promptTexts(), QStringList{QStringLiteral("Are you sure to Exit this Server ?")});
  EXPECT_EQ(f.prompter.shown()[0].preselected, platform::Button::Cancel);
  EXPECT_TRUE(f.view.shown());
  EXPECT_FALSE(f.logic.UnloadRequested());

  f.prompter.script(platform::Button::Ok);
  EXPECT_EQ(RunTask(f.logic.Exit()), false);
  EXPECT_EQ(f.loginPanels, 1);
  EXPECT_FALSE(f.flags.PasswordChangeAllowed);
  EXPECT_FALSE(f.view.shown());
  EXPECT_EQ(f.listeners.log, QStringList{QStringLiteral("end clients")});
  // The window's own unload then goes through without a second question.
  EXPECT_TRUE(f.logic.UnloadRequested());
  EXPECT_FALSE(f.logic.UnloadRequested());
  EXPECT_EQ(f.prompter.shown().size(), 2);
  EXPECT_FALSE(f.endedWith);
}

TEST(ExitTest, WithTheLoginBypassedCancelEndsAtOnceAndOkCompactsFirst) {
  {
    MenuFixture f;
    f.settings.ShowMasterServer = 1;
    f.prompter.script(platform::Button::Cancel);
    EXPECT_EQ(RunTask(f.logic.Exit()), false);
    EXPECT_EQ(f.promptTexts(), QStringList{QStringLiteral("Do you want to Refresh 'Database'?")});
    EXPECT_EQ(f.endedWith, 0);
    EXPECT_FALSE(QFile::exists(f.folder.file(QStringLiteral("SvrSI/SvrSumSI.ABC"))));
  }
  {
    MenuFixture f;
    f.settings.ShowMasterServer = 1;
    f.passwords.loginPassword = QStringLiteral("pw");
    ASSERT_TRUE(f.openers->OpenFileInvoice().ok());
    f.openers->CloseAll();
    f.prompter.script(platform::Button::Ok);
    EXPECT_EQ(RunTask(f.logic.Exit()), false);
    EXPECT_EQ(f.listeners.log, QStringList{QStringLiteral("close all")});
    EXPECT_EQ(f.endedWith, 0);
    // The summary is still there and readable after its compaction.
    EXPECT_TRUE(f.openShared(QStringLiteral("SvrSI/SvrSumSI"), QStringLiteral("pw")).ok());
  }
}

TEST(MenuTest, ExitSkipFlagIsUsedUpByTheNextExitCommand) {
  MenuFixture f;
  f.flags.ExitSkipFlag = true;
  EXPECT_EQ(RunTask(f.logic.Exit()), true);
  EXPECT_FALSE(f.flags.ExitSkipFlag);
  EXPECT_TRUE(f.prompter.shown().isEmpty());
}

TEST(MenuTest, BackupNeedsTheCurrentWeekAndClosesAndReopensAroundItsWindow) {
  MenuFixture f;
  int backups = 0;
  f.windows.backupAndRestore = [&]() -> QCoro::Task<void> {
    ++backups;
    co_return;
  };
  ASSERT_TRUE(RunTask(f.logic.BackUpAndRestore()));
  EXPECT_EQ(f.promptTexts(),
            QStringList{QStringLiteral("This Module is not well-connected. Unable to BackUp And Restore.")});
  EXPECT_EQ(backups, 0);
  EXPECT_TRUE(f.listeners.log.isEmpty());

  f.period.LocalPeriodWeek = 1;
  f.period.ClosingGroupPeriodCodes[0] = QStringLiteral("20260301");
  f.passwords.loginPassword.clear();
  f.prompter.script(platform::Button::Yes);
  ASSERT_TRUE(RunTask(f.logic.BackUpAndRestore()));
  EXPECT_EQ(backups, 1);
  EXPECT_EQ(f.listeners.log, (QStringList{QStringLiteral("close all"), QStringLiteral("open all")}));
}

TEST(MenuTest, ABackupWaitsUntilNoOtherOperationHasTheListenersClosed) {
  MenuFixture f;
  f.period.LocalPeriodWeek = 1;
  f.period.ClosingGroupPeriodCodes[0] = QStringLiteral("20260301");
  f.passwords.loginPassword.clear();
  net::ListenerClosingLock lock(f.scheduler);
  f.logic.setClosingLock(&lock);
  f.windows.backupAndRestore = [&]() -> QCoro::Task<void> {
    f.listeners.log << QStringLiteral("window");
    co_return;
  };
  net::ListenerClosingLock::Hold other;
  ASSERT_TRUE(
      RunTask([&]() -> QCoro::Task<void> { other = co_await lock.acquire(QStringLiteral("import")); }()));
  f.prompter.script(platform::Button::Yes);
  auto backup = std::make_shared<bool>(false);
  auto running = [](MainWindowLogic& logic, std::shared_ptr<bool> done) -> QCoro::Task<> {
    co_await logic.BackUpAndRestore();
    *done = true;
  }(f.logic, backup);
  test::PumpUntil([&] { return lock.waiting() == 1; });
  EXPECT_TRUE(f.listeners.log.isEmpty()) << "nothing closed while another holds the lock";
  other.release();
  EXPECT_TRUE(test::PumpUntil([&] { return *backup; }));
  EXPECT_EQ(f.listeners.log,
            (QStringList{QStringLiteral("close all"), QStringLiteral("window"), QStringLiteral("open all")}));
  EXPECT_FALSE(lock.held());
}

TEST(MenuTest, ProtectedCommandsAskTheOperatorPasswordFirst) {
  MenuFixture f;
  f.passwords.loginPassword = QStringLiteral("pw");
  int opened = 0;
  f.windows.calendar = [&]() -> QCoro::Task<void> {
    ++opened;
    co_return;
  };
  f.asker.cancel();
  ASSERT_TRUE(RunTask(f.logic.CalenderMaintenance()));
  EXPECT_EQ(opened, 0);
  f.asker.type(QStringLiteral("pw"));
  ASSERT_TRUE(RunTask(f.logic.CalenderMaintenance()));
  EXPECT_EQ(opened, 1);
}

TEST(HiddenModeTest, TheFullPanelOrderThenTheLogoSwitchesItOn) {
  MenuFixture f;
  for (int panel : kHiddenModeOrder) f.logic.TrackStatusPanelClicks(panel);
  EXPECT_EQ(f.passwords.stealthKey, kStatusPanelCount);
  f.logic.HeaderClicked();
  EXPECT_FALSE(f.view.hiddenEntriesShown());
  f.logic.LogoDoubleClicked();
  EXPECT_TRUE(f.passwords.stealthOpenDataBase);
  f.logic.HeaderClicked();
  EXPECT_TRUE(f.view.hiddenEntriesShown());

  // A wrong panel resets the count; the logo then switches the mode off.
  f.logic.TrackStatusPanelClicks(kHiddenModeOrder[0]);  // after the last step nothing follows
  EXPECT_EQ(f.passwords.stealthKey, 0);
  f.logic.TrackStatusPanelClicks(kHiddenModeOrder[0]);
  EXPECT_EQ(f.passwords.stealthKey, 1);
  f.logic.TrackStatusPanelClicks(kHiddenModeOrder[2]);
  EXPECT_EQ(f.passwords.stealthKey, 0);
  f.logic.TrackStatusPanelClicks(kHiddenModeOrder[0]);
  f.logic.LogoDoubleClicked();
  EXPECT_FALSE(f.passwords.stealthOpenDataBase);
  EXPECT_EQ(f.passwords.stealthKey, 0);
}

TEST(ResizeTest, WindowSizeIsCapped) {
  EXPECT_EQ(MainWindowLogic::CapWidth(13000), 12000);
  EXPECT_EQ(MainWindowLogic::CapHeight(9000), 8820);
  EXPECT_EQ(MainWindowLogic::CapWidth(11000), 11000);
}

}  // namespace
}  // namespace si::startup
