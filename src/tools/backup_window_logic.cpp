/*
 * Drives the backup and restore window without widgets. Load checks for a current week and opens
 * Back Up mode on the program folder's backup folder. SetMode, ChooseLocation and ChooseCatalogue
 * choose which catalogue list reads, and list selects its last row. Action is a coroutine: it
 * refuses while a restore list is left, asks, closes the databases, runs a backup or restore,
 * refreshes the grid and notifies. running_ blocks both Action and the choices while files are
 * moved.
 */
#include "tools/backup_window_logic.h"

#include <QDir>

#include "text/day_serial.h"
#include "tools/restore_list.h"

namespace si::tools {

namespace {

using platform::Button;
using platform::Icon;

}  // namespace

// now_ is called for each timestamp, so the clock can be replaced.
BackupWindowLogic::BackupWindowLogic(BackupPlace place, platform::Prompter& prompter,
                                     std::function<QDateTime()> now)
    : place_(std::move(place)), prompter_(prompter), now_(std::move(now)) {}

// Same file name as BackupCataloguePath, but under any folder; cleanPath drops a trailing slash.
QString BackupWindowLogic::catalogueOf(const QString& folder) const {
  return QDir::cleanPath(folder) + QLatin1Char('/') + kBackupPrefix + QLatin1Char('-') + place_.periodCode +
         QLatin1Char('.') + place_.siteCode.trimmed();
}

void BackupWindowLogic::list(const QString& catalogue) {
  shownCatalogue_ = catalogue;
  entries_ = ListBackupCatalogue(catalogue, text::DayNumber(now_()));
  // Selects the newest entry; -1 when the catalogue is missing, unreadable or empty. An empty file
  // gets its header during the read.
  selected_ = entries_ && !entries_->empty() ? static_cast<int>(entries_->size()) - 1 : -1;
}

void BackupWindowLogic::show(const QString& catalogue) {
  locationText_ = catalogue;
  list(catalogue);
}

void BackupWindowLogic::Load() {
  // Without a week there is no catalogue name, so Action stays disabled and no location is set.
  if (place_.periodCode.isEmpty()) {
    prompter_.notify({QStringLiteral("You must  properly set your 'INFO-CENTER-ADDRESS' to continue."),
                      {},
                      Icon::Information,
                      Button::Ok,
                      Button::Ok});
    actionEnabled_ = false;
    return;
  }
  actionEnabled_ = true;
  // The default location matches the folder BackupCataloguePath uses, so the first grid shows
  // where backups are recorded.
  location_ = QDir::cleanPath(place_.programFolder + QLatin1Char('/') + kBackupPrefix);
  QDir().mkpath(location_);
  SetMode(Mode::BackUp);
}

void BackupWindowLogic::SetMode(Mode mode) {
  mode_ = mode;
  if (mode_ == Mode::BackUp) {
    show(catalogueOf(location_));
  } else {
    // The grid keeps the previous list until a catalogue is chosen.
    locationText_.clear();
  }
}

void BackupWindowLogic::ChooseLocation(const QString& folder) {
  // Ignored while running or for a blank choice; Restore mode only stores the folder.
  if (running_ || folder.trimmed().isEmpty()) return;
  location_ = QDir::cleanPath(folder);
  if (mode_ == Mode::BackUp) show(catalogueOf(location_));
}

void BackupWindowLogic::ChooseCatalogue(const QString& file) {
  // Only Restore mode reads a chosen catalogue file.
  if (running_ || mode_ != Mode::Restore) return;
  show(file);
}

QCoro::Task<void> BackupWindowLogic::Action() {
  if (!actionEnabled()) co_return;
  // Until a start has settled a restore that did not end, the files may be a mix: a backup would keep
  // the mix, and a second restore would leave a second list over the same files.
  if (!RestoreListsLeft(place_.programFolder).isEmpty()) {
    actionEnabled_ = false;
    prompter_.notify({kRestoreToSettle, {}, Icon::Critical, Button::Ok, Button::Ok});
    co_return;
  }
  const bool backUp = mode_ == Mode::BackUp;
  const QString what = backUp ? QStringLiteral("BackUp") : QStringLiteral("Restore");
  const platform::Prompt question{
      QStringLiteral(
          "You have selected %1 Command.\r\nPlease make sure that all of this application's submenus "
          "are closed.\r\nQOV(R) will close all 'Opened-Files' to prepare %1.\r\n\r\nAre you sure to "
          "continue ?")
          .arg(what),
      {},
      Icon::Question,
      Button::Yes | Button::No,
      Button::No};
  const Button answer = co_await prompter_.ask(question);
  if (answer != Button::Yes) co_return;
  running_ = true;
  status_ = kRunning;
  // Called only after the Yes, right before the first file step.
  if (closeDatabases) closeDatabases();
  bool ok = false;
  bool leftToSettle = false;
  QString message;
  if (backUp) {
    // Refreshes the grid from the week's catalogue after a success; on failure the grid rereads
    // the catalogue that was already shown.
    const BackupOutcome outcome = BackUpDatabaseFiles(place_, location_, now_(), progress, fileSteps);
    ok = outcome.ok;
    message = outcome.message;
    // Every backup is recorded in the week's catalogue, wherever its folder went.
    list(ok ? BackupCataloguePath(place_) : shownCatalogue_);
  } else {
    // SelectRow stores any number, so the row is checked; an invalid row passes an empty path,
    // which the restore reports as nothing selected.
    const bool chosen = entries_ && selected_ >= 0 && selected_ < static_cast<int>(entries_->size());
    const RestoreOutcome outcome = RestoreDatabaseFiles(
        place_, chosen ? (*entries_)[static_cast<std::size_t>(selected_)].folderPath : QString(), now_(),
        progress, fileSteps);
    ok = outcome.ok;
    leftToSettle = outcome.leftToSettle;
    message = outcome.message;
  }
  running_ = false;
  status_ = kClosed;
  // After a failed put-back, Action stays disabled and a critical box explains why.
  if (leftToSettle) {
    actionEnabled_ = false;
    prompter_.notify({message, {}, Icon::Critical, Button::Ok, Button::Ok});
    co_return;
  }
  // A copy that failed is a warning; a refusal before anything was touched is information.
  const bool failed = !ok && message.endsWith(QStringLiteral("is failed."));
  // A full catalogue or a missing-data refusal shows information; a failed copy, ending "is
  // failed.", shows a warning.
  prompter_.notify({message, {}, failed ? Icon::Warning : Icon::Information, Button::Ok, Button::Ok});
}

}  // namespace si::tools
