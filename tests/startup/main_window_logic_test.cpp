/*
 * Drives MainWindowLogic, the main window's command logic, through MenuFixture, which wires it to
 * a StartupRunner, a headless view, a scheduler and a listener double that records bulk listener
 * calls. Each test scripts the prompter or password asker and runs one command to completion with
 * RunTask. It then checks the prompts shown, the listener log, the exit hooks and the files on
 * disk. The backup tests share a ListenerClosingLock between the logic and the test, so the order
 * of closing, the backup window and reopening can be checked against other holders of that lock.
 * The hidden-mode and resize tests call the logic's click and size helpers directly.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "net/listener_closing_lock.h"
#include "net/scheduler.h"
#include "platform/wait_window.h"
#include "startup/client_listeners.h"
#include "startup/local_settings.h"
#include "startup/main_window_logic.h"
#include "startup/main_window_view.h"
#include "startup/startup_runner.h"
#include "startup_fixture.h"
#include "support/temp_program_folder.h"
#include "tools/backup_restore.h"
#include "tools/backup_window_logic.h"
#include "tools/restore_list.h"
#include "tools/restore_moves.h"

namespace si::startup {
namespace {

using test::RunTask;

// Listener double. listen always succeeds, every listener reports listening on port 0, and the
// four bulk operations each append a fixed word to log, so a test can compare the exact order of
// stop, close, reopen and end calls.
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
  // Entries are kept in call order and tests compare the list as a whole, so one unexpected call
  // fails them.
  QStringList log;
};

// Members are built in declaration order, so runner and logic must stay below calls, listeners,
// view, wait, scheduler, registry and windows, which their constructors take. The base
// StartupFixture supplies ctx, asker, prompter and the settings structures.
struct MenuFixture : test::StartupFixture {
  MenuFixture()
      : runner(*ctx, calls, listeners, view, wait, scheduler, registry, [](int) {}),
        logic(*ctx, runner, listeners, view, asker, windows, Hooks()) {
    // Settings are loaded only after runner and logic exist, so every test starts with local
    // settings already loaded into ctx.
    LoadLocalSettings(*ctx);
  }
  // These hooks only record. loginPanels counts requests for the login panel, and endedWith keeps
  // the exit code; it stays empty while the program is never ended.
  ExitHooks Hooks() {
    ExitHooks hooks;
    hooks.showLoginPanel = [this] { ++loginPanels; };
    hooks.endProgram = [this](int code) { endedWith = code; };
    return hooks;
  }
  // A current week and no operator password: a backup or restore goes straight to its question.
  void readyForBackup() {
    // Week 1 reads ClosingGroupPeriodCodes[0]. CurrentWeekGuardTest shows that week 2 reads index
    // 1.
    period.LocalPeriodWeek = 1;
    period.ClosingGroupPeriodCodes[0] = QStringLiteral("20260301");
    // With an empty login password, AskOperatorPassword grants without asking, as
    // OperatorPasswordTest shows.
    passwords.loginPassword.clear();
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
  // The window is shown first so the test can see Ok hide it.
  f.view.showWindow();
  f.prompter.script(platform::Button::Cancel);
  // Exit returns false on both answers here; only the ExitSkipFlag path returns true.
  EXPECT_EQ(RunTask(f.logic.Exit()), false);
  EXPECT_EQ(f.promptTexts(), QStringList{QStringLiteral("Are you sure to Exit this Server ?")});
  // The exit question defaults to Cancel.
  EXPECT_EQ(f.prompter.shown()[0].preselected, platform::Button::Cancel);
  EXPECT_TRUE(f.view.shown());
  EXPECT_FALSE(f.logic.UnloadRequested());

  f.prompter.script(platform::Button::Ok);
  EXPECT_EQ(RunTask(f.logic.Exit()), false);
  // Ok goes back to the login panel: password changes are no longer allowed, the window is hidden,
  // and only client sockets are ended.
  EXPECT_EQ(f.loginPanels, 1);
  EXPECT_FALSE(f.flags.PasswordChangeAllowed);
  EXPECT_FALSE(f.view.shown());
  EXPECT_EQ(f.listeners.log, QStringList{QStringLiteral("end clients")});
  // The window's own unload then goes through without a second question.
  EXPECT_TRUE(f.logic.UnloadRequested());
  EXPECT_FALSE(f.logic.UnloadRequested());
  EXPECT_EQ(f.prompter.shown().size(), 2);
  // endProgram is never called on this path.
  EXPECT_FALSE(f.endedWith);
}

// With ShowMasterServer at 1 the login is bypassed, so Exit asks about refreshing the database
// instead of returning to the login panel.
TEST(ExitTest, WithTheLoginBypassedCancelEndsAtOnceAndOkCompactsFirst) {
  {
    MenuFixture f;
    f.settings.ShowMasterServer = 1;
    f.prompter.script(platform::Button::Cancel);
    EXPECT_EQ(RunTask(f.logic.Exit()), false);
    EXPECT_EQ(f.promptTexts(), QStringList{QStringLiteral("Do you want to Refresh 'Database'?")});
    // Cancel ends with code 0 at once, and no summary file is created on the way.
    EXPECT_EQ(f.endedWith, 0);
    EXPECT_FALSE(QFile::exists(f.folder.file(QStringLiteral("SvrSI/SvrSumSI.ABC"))));
  }
  {
    MenuFixture f;
    f.settings.ShowMasterServer = 1;
    f.passwords.loginPassword = QStringLiteral("pw");
    // The files are opened once and closed again, so the summary exists and is not held open when
    // Ok compacts it.
    ASSERT_TRUE(f.openers->OpenFileInvoice().ok());
    f.openers->CloseAll();
    f.prompter.script(platform::Button::Ok);
    EXPECT_EQ(RunTask(f.logic.Exit()), false);
    // Ok closes every connection and file before compacting, then ends with 0.
    EXPECT_EQ(f.listeners.log, QStringList{QStringLiteral("close all")});
    EXPECT_EQ(f.endedWith, 0);
    // The summary is still there and readable after its compaction.
    EXPECT_TRUE(f.openShared(QStringLiteral("SvrSI/SvrSumSI"), QStringLiteral("pw")).ok());
  }
}

// A set ExitSkipFlag makes Exit return true without any question and clears the flag, so only the
// next Exit is skipped.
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
  // Counts each time the backup window is opened.
  f.windows.backupAndRestore = [&]() -> QCoro::Task<bool> {
    ++backups;
    co_return true;
  };
  // The default period has no current week, so the warning is shown and neither the window nor any
  // listener call happens.
  ASSERT_TRUE(RunTask(f.logic.BackUpAndRestore()));
  EXPECT_EQ(f.promptTexts(),
            QStringList{QStringLiteral("This Module is not well-connected. Unable to BackUp And Restore.")});
  EXPECT_EQ(backups, 0);
  EXPECT_TRUE(f.listeners.log.isEmpty());

  f.readyForBackup();
  // Yes answers the backup question, which is asked only once the week check passes.
  f.prompter.script(platform::Button::Yes);
  ASSERT_TRUE(RunTask(f.logic.BackUpAndRestore()));
  EXPECT_EQ(backups, 1);
  // The listeners are closed before the window runs and reopened after it returns true.
  EXPECT_EQ(f.listeners.log, (QStringList{QStringLiteral("close all"), QStringLiteral("open all")}));
}

TEST(MenuTest, ABackupWaitsUntilNoOtherOperationHasTheListenersClosed) {
  MenuFixture f;
  f.readyForBackup();
  // The logic and the test share one lock, so the test can hold it under another operation's name.
  net::ListenerClosingLock lock(f.scheduler);
  f.logic.setClosingLock(&lock);
  f.windows.backupAndRestore = [&]() -> QCoro::Task<bool> {
    f.listeners.log << QStringLiteral("window");
    co_return true;
  };
  // Another operation, named import, takes the lock first and keeps it in other.
  net::ListenerClosingLock::Hold other;
  ASSERT_TRUE(
      RunTask([&]() -> QCoro::Task<void> { other = co_await lock.acquire(QStringLiteral("import")); }()));
  f.prompter.script(platform::Button::Yes);
  auto backup = std::make_shared<bool>(false);
  // The backup runs as a detached coroutine that sets done when BackUpAndRestore returns. This
  // lets the test pump events while the backup waits on the lock, and the shared_ptr keeps the
  // flag alive for the coroutine.
  auto running = [](MainWindowLogic& logic, std::shared_ptr<bool> done) -> QCoro::Task<> {
    co_await logic.BackUpAndRestore();
    *done = true;
  }(f.logic, backup);
  // Pumps events until the backup is queued on the lock.
  test::PumpUntil([&] { return lock.waiting() == 1; });
  EXPECT_TRUE(f.listeners.log.isEmpty()) << "nothing closed while another holds the lock";
  // Releasing lets the queued backup take the lock. It then closes the listeners, runs the window,
  // reopens the listeners and frees the lock, in that order.
  other.release();
  EXPECT_TRUE(test::PumpUntil([&] { return *backup; }));
  EXPECT_EQ(f.listeners.log,
            (QStringList{QStringLiteral("close all"), QStringLiteral("window"), QStringLiteral("open all")}));
  EXPECT_FALSE(lock.held());
}

// A restore that fails and cannot put every file back either leaves a mix of the backup's files and the
// site's. The client listeners stay closed, no other operation may take the lock to open them again, and
// the operator is told; a second backup or restore is refused. The next start settles the files.
TEST(MenuTest, ARestoreThatCannotPutEveryFileBackKeepsTheListenersClosed) {
  MenuFixture f;
  f.readyForBackup();
  net::ListenerClosingLock lock(f.scheduler);
  f.logic.setClosingLock(&lock);

  test::TempProgramFolder site;
  // Writes bytes to a file under the site folder, creating its folders first. A failed open fails
  // the test at once.
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(site.file(name)).path());
    QFile out(site.file(name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
  };
  const QStringList names{"MainSI.ABC", "MainLocalSI.ABC", "SvrSI/SvrSumSI.ABC"};
  // Each file holds backup when the backup is taken and site afterwards, so the content read later
  // tells which copy is in place.
  for (const QString& name : names) write(name, "backup");
  const QDateTime now(QDate(2026, 3, 2), QTime(9, 0));
  const tools::BackupPlace place{site.path(), QStringLiteral("ABC"), QStringLiteral("20260301")};
  // Backs up into the BAK-KEMB catalogue folder. The catalogue chosen below is named from that
  // folder and the place's period code.
  ASSERT_TRUE(tools::BackUpDatabaseFiles(place, site.file("BAK-KEMB"), now).ok);
  for (const QString& name : names) write(name, "site");
  // Reads the three files in the order of names. A file that cannot be opened reads as <missing>.
  const auto files = [&] {
    QStringList held;
    for (const QString& name : names) {
      QFile in(site.file(name));
      held << (in.open(QIODevice::ReadOnly) ? QString::fromLatin1(in.readAll())
                                            : QStringLiteral("<missing>"));
    }
    return held;
  };

  int windows = 0;
  f.windows.backupAndRestore = [&]() -> QCoro::Task<bool> {
    ++windows;
    // A real backup window on the same place, sharing the prompter, with its clock fixed at now.
    tools::BackupWindowLogic window(place, f.prompter, [&] { return now; });
    // The second rename fails, as on a file held open, and so does putting the first file back.
    int renames = 0;
    // Wraps the real replace, and calls that are not refused go to the real step. Traced over
    // three files: the first rename succeeds and the second fails. Moving the first file back is
    // then refused because its source ends in .putting-back, which leaves backup, site, site.
    window.fileSteps.replace = [&, real = window.fileSteps.replace](const QString& from, const QString& to) {
      return ++renames != 2 && !from.endsWith(QLatin1String(".putting-back")) && real(from, to);
    };
    window.Load();
    window.SetMode(tools::BackupWindowLogic::Mode::Restore);
    window.ChooseCatalogue(site.file("BAK-KEMB/BAK-KEMB-20260301.ABC"));
    window.SelectRow(0);
    co_await window.Action();
    // The result is true only when no restore list is left behind. Here the failed put-back leaves
    // one, so the result is false.
    co_return tools::RestoreListsLeft(site.path()).isEmpty();
  };
  // Two Yes answers are queued for the questions asked before the restore runs.
  f.prompter.script(platform::Button::Yes);
  f.prompter.script(platform::Button::Yes);
  ASSERT_TRUE(RunTask(f.logic.BackUpAndRestore()));
  EXPECT_EQ(files(), (QStringList{"backup", "site", "site"})) << "the mix the failed put-back left";
  // The listeners were closed and never reopened, and the lock is still held.
  EXPECT_EQ(f.listeners.log, QStringList{QStringLiteral("close all")});
  EXPECT_TRUE(lock.held());
  const platform::Prompt told = f.prompter.shown().back();
  EXPECT_EQ(told.icon, platform::Icon::Critical);
  EXPECT_TRUE(told.text.startsWith(QStringLiteral("Some files may not be closed. Restore is failed.")));
  EXPECT_TRUE(told.text.contains(QStringLiteral("takes no posting until it is started again")))
      << told.text.toStdString();

  // The lock stays with the restore for as long as the process runs, so a start-up waits for it; a
  // backup, a restore or an AR import is refused at once.
  int imports = 0;
  f.windows.importARData = [&]() -> QCoro::Task<void> {
    ++imports;
    co_return;
  };
  ASSERT_TRUE(RunTask(f.logic.BackUpAndRestore()));
  // Both commands stop at the settle message without opening their windows, as the two counters
  // confirm.
  EXPECT_EQ(f.prompter.shown().back().text, kFilesToSettleText);
  ASSERT_TRUE(RunTask(f.logic.ImportARDataFromOthers()));
  EXPECT_EQ(f.prompter.shown().back().text, kFilesToSettleText);
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(imports, 0);
  // Pumping pending events changes nothing, and the lock stays with the restore under its name.
  test::PumpReady();
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(lock.holder(), QStringLiteral("backup and restore"));
  EXPECT_EQ(f.listeners.log, QStringList{QStringLiteral("close all")});

  // The next start puts the site's files back before it opens any.
  EXPECT_TRUE(tools::SettleInterruptedRestores(site.path(), QStringLiteral("ABC")).empty());
  EXPECT_EQ(files(), (QStringList{"site", "site", "site"}));
}

TEST(MenuTest, ProtectedCommandsAskTheOperatorPasswordFirst) {
  MenuFixture f;
  f.passwords.loginPassword = QStringLiteral("pw");
  int opened = 0;
  f.windows.calendar = [&]() -> QCoro::Task<void> {
    ++opened;
    co_return;
  };
  // Cancel at the password prompt keeps the calendar closed; the right password then opens it
  // once.
  f.asker.cancel();
  ASSERT_TRUE(RunTask(f.logic.CalenderMaintenance()));
  EXPECT_EQ(opened, 0);
  f.asker.type(QStringLiteral("pw"));
  ASSERT_TRUE(RunTask(f.logic.CalenderMaintenance()));
  EXPECT_EQ(opened, 1);
}

TEST(HiddenModeTest, TheFullPanelOrderThenTheLogoSwitchesItOn) {
  MenuFixture f;
  // Walking the whole order leaves the count at kStatusPanelCount. Even so, the header shows no
  // hidden entries until the logo double-click switches the mode on.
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
  // Out of order: panel [2] right after [0] resets the count.
  f.logic.TrackStatusPanelClicks(kHiddenModeOrder[2]);
  EXPECT_EQ(f.passwords.stealthKey, 0);
  f.logic.TrackStatusPanelClicks(kHiddenModeOrder[0]);
  // A double-click while the mode is on switches it off and resets the count, which was 1 here.
  f.logic.LogoDoubleClicked();
  EXPECT_FALSE(f.passwords.stealthOpenDataBase);
  EXPECT_EQ(f.passwords.stealthKey, 0);
}

TEST(ResizeTest, WindowSizeIsCapped) {
  // Widths above 12000 are cut to 12000 and smaller widths pass through; heights are cut at 8820.
  EXPECT_EQ(MainWindowLogic::CapWidth(13000), 12000);
  EXPECT_EQ(MainWindowLogic::CapHeight(9000), 8820);
  EXPECT_EQ(MainWindowLogic::CapWidth(11000), 11000);
}

}  // namespace
}  // namespace si::startup
