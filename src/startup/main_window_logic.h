#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>

namespace si::net {
class ListenerClosingLock;
}

namespace si::startup {

struct StartupContext;
class StartupRunner;
class ClientListeners;
class MainWindowView;
class PasswordAsker;

// Windows of other subsystems that menu commands open. One left empty is not built yet: its menu
// entry is disabled.
struct MenuWindows {
  std::function<QCoro::Task<void>()> calendar;  // modal
  std::function<void()> generalLedger;          // modeless
  // Modal; false when a restore left files it could not put back, which only the next start settles.
  std::function<QCoro::Task<bool>()> backupAndRestore;
  std::function<QCoro::Task<void>()> importARData;  // modal; stops and restarts the client listeners
  std::function<QCoro::Task<void>()> autoStart;     // modal
  std::function<void()> compareSLvsGL;              // modeless
  std::function<void()> wordsMaintenance;           // modeless; the tips of the day
  std::function<void()> importConsolidation;        // modeless
};

struct ExitHooks {
  std::function<void()> showLoginPanel;            // the login panel again, modeless
  std::function<void(int exitCode)> endProgram;    // listeners and databases are closed by then
};

inline const QString kFilesToSettleText = QStringLiteral(
    "A restore could not put every file back as it was. The server takes no posting until it is started "
    "again, and that start settles the files.");

inline const QString kExitCaption =
    QStringLiteral("Preparing to EXIT...and save all your databases in safety-mode.");

// The number of status panels and the access code of the hidden maintenance mode: the order in which
// the panels must be right-clicked.
inline constexpr int kStatusPanelCount = 10;
inline constexpr std::array<int, kStatusPanelCount> kHiddenModeOrder{3, 8, 1, 6, 0, 9, 4, 2, 7, 5};

// The main window's commands. The window calls these from its menus and events.
class MainWindowLogic {
 public:
  MainWindowLogic(StartupContext& ctx, StartupRunner& runner, ClientListeners& listeners,
                  MainWindowView& view, PasswordAsker& asker, MenuWindows& windows, ExitHooks hooks);

  const MenuWindows& windows() const { return windows_; }
  // The process's one lock of the operations that close the listeners; backup and restore take it.
  void setClosingLock(net::ListenerClosingLock* lock) { closingLock_ = lock; }

  QCoro::Task<void> CalenderMaintenance();
  QCoro::Task<void> GeneralLedger();
  QCoro::Task<void> BackUpAndRestore();
  QCoro::Task<void> ImportARDataFromOthers();
  QCoro::Task<void> SaveScreenPosition();
  QCoro::Task<void> AutoStartSetting();
  QCoro::Task<void> CompareSLvsGLDetailsJournal();
  QCoro::Task<void> WordsMaintenance();
  QCoro::Task<void> ImportConsolidation();
  // mnuRefresh_Click.
  void Refresh();

  // mnuExit.Click. True when the window may unload now (the second run after an Exit's OK).
  // Otherwise the command asks, and on OK it brings back the login panel and unloads the window, or
  // (login bypassed) closes everything, compacts and ends the program.
  QCoro::Task<bool> Exit();
  // The window's close button: true to let it close (ExitSkipFlag was set), false to keep it open
  // while Exit() asks.
  bool UnloadRequested();

  // The hidden maintenance mode.
  void TrackStatusPanelClicks(int panel);
  void LogoDoubleClicked();
  void HeaderClicked();

  // ServerSI.Resize: the size capped (twips).
  static int CapWidth(int twips);
  static int CapHeight(int twips);

 private:
  QCoro::Task<bool> Granted();
  // After a restore left files to settle, no operation may open the listeners or the files again.
  bool RefusedUntilTheFilesAreSettled();

  StartupContext& ctx_;
  StartupRunner& runner_;
  ClientListeners& listeners_;
  MainWindowView& view_;
  PasswordAsker& asker_;
  MenuWindows& windows_;
  ExitHooks hooks_;
  int unloadCancelFlag_ = 0;
  net::ListenerClosingLock* closingLock_ = nullptr;
  bool filesToSettle_ = false;
};

}  // namespace si::startup
