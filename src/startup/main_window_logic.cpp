/*
 * Carries the main window's menu commands. Each command checks that its window callback exists,
 * often guards on the current week and on the state of the files, asks for the operator password
 * through Granted and then runs the window. Backup and restore closes the listeners under the
 * listener closing lock; if the restore is not whole, it keeps the lock and sets filesToSettle_,
 * which refuses later file commands. Exit and UnloadRequested share ExitSkipFlag so that the
 * unload after an Exit to the login panel passes without a second question. Clicks on the status
 * panels and a double click on the logo together switch a hidden mode in the password state.
 */
#include "startup/main_window_logic.h"

#include <algorithm>

#include "database/current_period.h"
#include "net/listener_closing_lock.h"
#include "platform/prompter.h"
#include "startup/client_listeners.h"
#include "startup/log.h"
#include "startup/main_window_view.h"
#include "startup/operator_password.h"
#include "startup/startup_context.h"
#include "startup/startup_runner.h"
#include "startup/window_position.h"

namespace si::startup {

namespace {

platform::Prompt Question(const QString& text, platform::Buttons buttons, platform::Button preselected) {
  platform::Prompt prompt;
  prompt.text = text;
  prompt.icon = platform::Icon::Question;
  prompt.buttons = buttons;
  prompt.preselected = preselected;
  return prompt;
}

}  // namespace

MainWindowLogic::MainWindowLogic(StartupContext& ctx, StartupRunner& runner, ClientListeners& listeners,
                                 MainWindowView& view, PasswordAsker& asker, MenuWindows& windows,
                                 ExitHooks hooks)
    : ctx_(ctx),
      runner_(runner),
      listeners_(listeners),
      view_(view),
      asker_(asker),
      windows_(windows),
      hooks_(std::move(hooks)) {}

// Checks the typed operator password against the current login password.
QCoro::Task<bool> MainWindowLogic::Granted() {
  const bool granted = co_await AskOperatorPassword(ctx_.passwords().loginPassword, asker_, ctx_.prompter);
  co_return granted;
}

QCoro::Task<void> MainWindowLogic::CalenderMaintenance() {
  // A missing callback makes the command do nothing, and no password is asked.
  if (!windows_.calendar) co_return;
  const bool granted = co_await Granted();
  if (!granted) co_return;
  co_await windows_.calendar();
}

QCoro::Task<void> MainWindowLogic::GeneralLedger() {
  if (!windows_.generalLedger) co_return;
  const bool granted = co_await Granted();
  if (!granted) co_return;
  windows_.generalLedger();
}

// Only an incomplete restore sets this flag and nothing here clears it, so the refusal lasts for
// the rest of the run.
bool MainWindowLogic::RefusedUntilTheFilesAreSettled() {
  if (!filesToSettle_) return false;
  platform::Prompt refusal;
  refusal.text = kFilesToSettleText;
  refusal.icon = platform::Icon::Critical;
  ctx_.prompter.notify(refusal);
  return true;
}

QCoro::Task<void> MainWindowLogic::BackUpAndRestore() {
  if (!windows_.backupAndRestore) co_return;
  if (RefusedUntilTheFilesAreSettled()) co_return;
  // The current-week guard comes before the password, so the operator is not asked for one when
  // the period check fails.
  if (!CurrentWeekGuard(ctx_.period, kNotConnectedBackupText, ctx_.prompter)) co_return;
  const bool granted = co_await Granted();
  if (!granted) co_return;
  const auto answer = co_await ctx_.prompter.ask(Question(
      QStringLiteral("BackUp And Restore Function will close all of your connections and databases.\r\n"
                     "\r\nDo you want to continue ?"),
      platform::Button::Yes | platform::Button::No, platform::Button::No));
  if (answer != platform::Button::Yes) co_return;
  // Nobody else may close or reopen the listeners meanwhile; requests of accepted clients wait until
  // the files are open again.
  net::ListenerClosingLock::Hold hold;
  // Without a closing lock the hold stays empty and nothing is held.
  if (closingLock_) hold = co_await closingLock_->acquire(QStringLiteral("backup and restore"));
  // Listeners and files close after the operator confirms and before the backup window runs.
  listeners_.closeAllConnectionAndFiles();
  const bool whole = co_await windows_.backupAndRestore();
  if (!whole) {
    // The files may be a mix of the backup's and the site's: nothing serves them, and no other operation
    // takes the lock to reopen the listeners, until the next start has settled them.
    qCCritical(lcStartup).noquote() << kFilesToSettleText;
    filesToSettle_ = true;
    hold.keepForGood();
    co_return;
  }
  // After a whole restore the listeners reopen before the lock is released, and then the runner is
  // asked to refresh.
  listeners_.openAllConnections();
  hold.release();
  runner_.requestRefresh();
}

QCoro::Task<void> MainWindowLogic::ImportARDataFromOthers() {
  if (!windows_.importARData) co_return;
  if (RefusedUntilTheFilesAreSettled()) co_return;
  if (!CurrentWeekGuard(ctx_.period, kNotConnectedText, ctx_.prompter)) co_return;
  const bool granted = co_await Granted();
  if (!granted) co_return;
  co_await windows_.importARData();
}

QCoro::Task<void> MainWindowLogic::WordsMaintenance() {
  if (!windows_.wordsMaintenance) co_return;
  const bool granted = co_await Granted();
  if (granted) windows_.wordsMaintenance();
}

QCoro::Task<void> MainWindowLogic::ImportConsolidation() {
  // This command runs without a password or any guard.
  if (windows_.importConsolidation) windows_.importConsolidation();
  co_return;
}

QCoro::Task<void> MainWindowLogic::SaveScreenPosition() {
  const auto answer = co_await ctx_.prompter.ask(
      Question(QStringLiteral("You have choosen to save this screen position. Are you sure to continue ?"),
               platform::Button::Ok | platform::Button::Cancel, platform::Button::Ok));
  if (answer != platform::Button::Ok) co_return;
  // A failed save is only logged, and the operator sees no message.
  if (const dao::Status saved = startup::SaveScreenPosition(ctx_, view_); !saved.ok()) {
    qCWarning(lcStartup) << "cannot save the window position:" << saved.error().description;
  }
}

QCoro::Task<void> MainWindowLogic::AutoStartSetting() {
  if (!windows_.autoStart) co_return;
  const bool granted = co_await Granted();
  if (!granted) co_return;
  co_await windows_.autoStart();
}

QCoro::Task<void> MainWindowLogic::CompareSLvsGLDetailsJournal() {
  if (!windows_.compareSLvsGL) co_return;
  if (!CurrentWeekGuard(ctx_.period, kNotConnectedText, ctx_.prompter)) co_return;
  const bool granted = co_await Granted();
  if (!granted) co_return;
  windows_.compareSLvsGL();
}

void MainWindowLogic::Refresh() {
  runner_.requestRefresh();
}

bool MainWindowLogic::UnloadRequested() {
  // The flag is consumed, so only the first unload after an Exit to the login panel passes; later
  // ones return false.
  if (!ctx_.flags.ExitSkipFlag) return false;
  ctx_.flags.ExitSkipFlag = false;
  return true;
}

QCoro::Task<bool> MainWindowLogic::Exit() {
  if (ctx_.flags.ExitSkipFlag) {
    ctx_.flags.ExitSkipFlag = false;
    co_return true;
  }
  // Reset on each Exit that asks; it is set to 1 only when the operator cancels the plain exit.
  unloadCancelFlag_ = 0;
  // A nonzero ShowMasterServer takes the refresh path. Cancel ends the program at once; OK
  // compacts the summary file and the current week's history file first. Both branches end the
  // program with 0.
  if (ctx_.settings.ShowMasterServer != 0) {
    const auto answer = co_await ctx_.prompter.ask(
        Question(QStringLiteral("Do you want to Refresh 'Database'?"),
                 platform::Button::Ok | platform::Button::Cancel, platform::Button::Cancel));
    if (answer != platform::Button::Ok) {
      listeners_.closeAllConnectionAndFiles();
      if (hooks_.endProgram) hooks_.endProgram(0);
      co_return false;
    }
    view_.prepareExit(kExitCaption);
    listeners_.closeAllConnectionAndFiles();
    const QString site = ctx_.siteSuffix();
    const QString summaryFolder = QStringLiteral("SvrSI");
    if (dao::Status compacted = ctx_.protocol.CompactDatabaseFile(
            summaryFolder, QStringLiteral("SvrSumSI.") + site, database::FileMode::Shared);
        !compacted.ok()) {
      qCWarning(lcStartup) << "compaction of SvrSumSI failed:" << compacted.error().description;
    }
    // The history file is compacted only when the current week gives a year. For example, year
    // text Y gives SvTrnSIY plus the site suffix in SvrSI.
    if (const auto year = database::CurrentWeekYear(ctx_.period)) {
      if (dao::Status compacted = ctx_.protocol.CompactDatabaseFile(
              summaryFolder, QStringLiteral("SvTrnSI") + *year + QLatin1Char('.') + site,
              database::FileMode::Local);
          !compacted.ok()) {
        qCWarning(lcStartup) << "compaction of the history file failed:" << compacted.error().description;
      }
    }
    if (hooks_.endProgram) hooks_.endProgram(0);
    co_return false;
  }
  const auto answer = co_await ctx_.prompter.ask(
      Question(QStringLiteral("Are you sure to Exit this Server ?"),
               platform::Button::Ok | platform::Button::Cancel, platform::Button::Cancel));
  if (answer != platform::Button::Ok) {
    unloadCancelFlag_ = 1;
    co_return false;
  }
  // Exit to the login panel: the password-change button is withdrawn, the flag lets the coming
  // unload pass, client sockets end and the runner is abandoned, all before the view unloads.
  ctx_.flags.PasswordChangeAllowed = false;
  if (hooks_.showLoginPanel) hooks_.showLoginPanel();
  ctx_.flags.ExitSkipFlag = true;
  listeners_.endClientSockets();
  runner_.abandon();
  view_.unload();
  co_return false;
}

void MainWindowLogic::TrackStatusPanelClicks(int panel) {
  qint16& key = ctx_.passwords().stealthKey;
  // The key counts correct clicks in the kHiddenModeOrder sequence. A wrong panel resets it to 0,
  // and once it has reached kStatusPanelCount any further click also resets it.
  if (key >= 0 && key < kStatusPanelCount && kHiddenModeOrder[key] == panel) {
    ++key;
  } else {
    key = 0;
  }
}

void MainWindowLogic::LogoDoubleClicked() {
  database::PasswordState& pw = ctx_.passwords();
  // The hidden mode turns on only when the full sequence was clicked; otherwise the key restarts
  // and the mode turns off.
  const bool on = pw.stealthKey == kStatusPanelCount;
  if (!on) pw.stealthKey = 0;
  pw.stealthOpenDataBase = on;
}

void MainWindowLogic::HeaderClicked() {
  if (ctx_.passwords().stealthOpenDataBase) view_.showHiddenEntries();
}

int MainWindowLogic::CapWidth(int twips) {
  // Twips are capped only from above, so small and negative values pass through unchanged.
  return std::min(twips, kMaxWindowWidth);
}

int MainWindowLogic::CapHeight(int twips) {
  return std::min(twips, kMaxWindowHeight);
}

}  // namespace si::startup
