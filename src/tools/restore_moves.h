#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "tools/file_steps.h"
#include "tools/file_sum.h"

// The moves of a restore and their list, kept in its pre-restore folder while it runs: written and synced
// before the first copy, again before the first rename with the sum of each copy, and removed once the
// last rename is on the disk. A start that finds a list finishes the swap or puts the kept files back
// before any database file is opened, so the server never serves a mix of the backup's files and its own.
// It goes by what the files themselves show (a copy still beside its target, the bytes a target holds),
// never by where they are on the disk, so it decides the same on a copy of the folder.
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
  std::optional<FileSum> copy;                        // what the copy holds, once made
  std::vector<std::pair<QString, QString>> journals;  // beside the target, and where each goes aside
  bool replaced = false;
};

// Writes the list of `moves` into `keptFolder`; `copied`: every copy and kept file is made and on the
// disk, and the list holds the sum of each copy. False when the list is not on the disk.
bool WriteRestoreMoves(const QString& programFolder, const QString& keptFolder, const QString& backupFolder,
                       const std::vector<RestoreMove>& moves, bool copied);
// Once the moves are on the disk: the list goes, and its removal is on the disk too.
void RemoveRestoreMoves(const QString& keptFolder);

// Moves the target's journals aside, then renames the copy over the target.
bool PutInPlace(RestoreMove& move, const FileSteps& steps);
// Each replaced target gets its kept content back (or goes, when it had none), the copies beside the
// targets go and the journals come back. Every kept file stays where it was kept. False when a file
// could not be put back.
bool PutBack(std::vector<RestoreMove>& moves, const FileSteps& steps);
// Puts the names made, renamed and removed in the targets' folders and the kept folder on the disk.
void SyncMoves(const std::vector<RestoreMove>& moves, const QString& keptFolder);

// A list that a start could neither finish nor undo; its files and the list stay as they are.
struct UnsettledRestore {
  QString list;          // the list of its moves
  QString keptFolder;    // the files as they were before the restore
  QString backupFolder;  // the backup it restored
  QString why;           // which files show neither, or which step failed
};

// Settles every list left by a restore that did not end: the swap is finished when each copy is still
// whole beside its target or its bytes are already in the target's place; the kept files are put back
// when each target is shown to be as it was or to hold the backup's bytes with its kept file at hand.
// The log says which, and the list goes. Anything else is left untouched. The lists it could not settle.
std::vector<UnsettledRestore> SettleInterruptedRestores(const QString& programFolder,
                                                        const FileSteps& steps = SystemFileSteps());

// What the operator is told when a start is refused for lists it could not settle: which folder, where
// each list and the files as they were are, and what to do.
QString UnsettledRestoreText(const QString& programFolder, const std::vector<UnsettledRestore>& unsettled);

}  // namespace si::tools
