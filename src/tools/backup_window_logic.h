#pragma once

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/prompter.h"
#include "tools/backup_catalogue.h"
#include "tools/backup_restore.h"

// The backup and restore window without its widgets: the mode, the location and the catalogue it
// shows, and the Action button. It runs while every listener and database is closed.
namespace si::tools {

class BackupWindowLogic {
 public:
  enum class Mode { BackUp, Restore };
  static inline const QString kRunning = QStringLiteral("BACKUP OR RESTORE IS IN PROGRESS...");
  static inline const QString kClosed = QStringLiteral("ALL CONNECTIONS AND DATABASES ARE CLOSED");
  static inline const QString kRestoreToSettle = QStringLiteral(
      "A restore did not end, and its files are not settled yet. The server takes no posting until it is "
      "started again, and that start settles them; no backup or restore is made before.");

  // place.periodCode empty: no current week.
  BackupWindowLogic(BackupPlace place, platform::Prompter& prompter, std::function<QDateTime()> now);

  // Opens in Back Up mode on the program folder's catalogue folder with this week's catalogue.
  void Load();
  void SetMode(Mode mode);
  // Back Up mode: the folder the next backup goes to, whose catalogue is shown.
  void ChooseLocation(const QString& folder);
  // Restore mode: the catalogue whose entries may be restored.
  void ChooseCatalogue(const QString& file);
  void SelectRow(int row) { selected_ = row; }

  // Asks, then backs up or restores the selected entry; the status line follows.
  QCoro::Task<void> Action();

  Mode mode() const { return mode_; }
  bool actionEnabled() const { return actionEnabled_ && !running_; }
  QString location() const { return location_; }
  // Back Up mode: the catalogue path of the location; Restore mode: the catalogue chosen.
  QString locationText() const { return locationText_; }
  // The catalogue in the grid: after a backup, the one it was recorded in.
  QString shownCatalogue() const { return shownCatalogue_; }
  const std::optional<std::vector<CatalogueEntry>>& entries() const { return entries_; }
  int selectedRow() const { return selected_; }
  QString status() const { return status_; }
  std::function<void(int done, int total)> progress;
  // Closes every database of the process. Run right before a backup's or a restore's first file step:
  // a file opened since the window opened (a start-up or a request that resumed meanwhile) would keep
  // the file a restore moves aside, and go on serving it afterwards.
  std::function<void()> closeDatabases;
  // The file steps of the backups and restores; a test makes one fail.
  FileSteps fileSteps = SystemFileSteps();

 private:
  QString catalogueOf(const QString& folder) const;
  void list(const QString& catalogue);
  // Takes `catalogue` as the location text and lists it.
  void show(const QString& catalogue);

  BackupPlace place_;
  platform::Prompter& prompter_;
  std::function<QDateTime()> now_;
  Mode mode_ = Mode::BackUp;
  bool actionEnabled_ = false;
  bool running_ = false;
  QString location_;
  QString locationText_;
  QString shownCatalogue_;
  std::optional<std::vector<CatalogueEntry>> entries_;
  int selected_ = -1;
  QString status_;
};

}  // namespace si::tools
