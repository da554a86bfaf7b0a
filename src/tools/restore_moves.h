#pragma once

#include <QString>

#include <utility>
#include <vector>

#include "tools/file_steps.h"

// The moves of a restore and their list, kept in its pre-restore folder while it runs: written and synced
// before the first copy, again before the first rename with what each copy and kept file is on the disk,
// and removed once the last rename is on the disk. A start that finds a list finishes the swap or puts
// the kept files back before any database file is opened, so the server never serves a mix of the
// backup's files and its own.
namespace si::tools {

// The folder of a restore's kept files and its list: in the catalogue folder, this prefix and the time.
inline const QString kPreRestorePrefix = QStringLiteral("PRE-RESTORE-");

// One file of the backup put in the place of the server's.
struct RestoreMove {
  RestoreMove(QString from, QString to)
      : source(std::move(from)), target(std::move(to)), temporary(target + QStringLiteral(".restoring")) {}
  QString source;     // in the backup
  QString target;     // the server's file
  QString temporary;  // the backup's copy beside the target, renamed over it
  QString kept;       // the target's earlier content, in the pre-restore folder; empty: there was none
  std::vector<std::pair<QString, QString>> journals;  // beside the target, and where each goes aside
  bool replaced = false;
};

// Writes the list of `moves` into `keptFolder`; `copied`: every copy and kept file is made and on the
// disk, so the list may say what each is. False when the list is not on the disk.
bool WriteRestoreMoves(const QString& programFolder, const QString& keptFolder, const QString& backupFolder,
                       const std::vector<RestoreMove>& moves, bool copied);
// Once the moves are on the disk.
void RemoveRestoreMoves(const QString& keptFolder);

// Moves the target's journals aside, then renames the copy over the target.
bool PutInPlace(RestoreMove& move, const FileSteps& steps);
// Each replaced target gets its kept content back (or goes, when it had none), the copies beside the
// targets go and the journals come back. False when a file could not be put back.
bool PutBack(std::vector<RestoreMove>& moves, const FileSteps& steps);
// Puts the names made, renamed and removed in the targets' folders and the kept folder on the disk.
void SyncMoves(const std::vector<RestoreMove>& moves, const QString& keptFolder);

// Settles every list left by a restore that did not end: the swap is finished when each copy is still
// beside its target or already in its place, else the kept files are put back; the log says which, and
// the list goes. False when a list can be neither finished nor undone: its files and the list stay as
// they are, and the server must not open them.
bool SettleInterruptedRestores(const QString& programFolder, const FileSteps& steps = SystemFileSteps());

}  // namespace si::tools
