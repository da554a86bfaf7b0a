#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "tools/file_steps.h"
#include "tools/restore_list.h"

// The moves of a restore: the swap of the copies over their targets, the put-back of the kept files, and
// the settle of a restore that did not end. A start that finds lists finishes each swap or puts its kept
// files back before any database file is opened, so the server never serves a mix of the backup's files
// and its own. It goes by what the files themselves show (a copy still beside its target, the bytes a
// target holds), never by where they are on the disk, so it decides the same on a copy of the folder.
namespace si::tools {

// Moves the target's journals aside, then renames the copy over the target.
bool PutInPlace(RestoreMove& move, const FileSteps& steps);
// Each replaced target gets its kept content back (or goes, when it had none), the copies beside the
// targets go and the journals come back. Every kept file stays where it was kept. False when a file
// could not be put back.
bool PutBack(std::vector<RestoreMove>& moves, const FileSteps& steps);
// Puts the names made, renamed and removed in the targets' folders and the kept folder on the disk.
void SyncMoves(const std::vector<RestoreMove>& moves, const QString& keptFolder);

// A list that a start could not settle; its files and the list stay as they are, unless `touched`.
struct UnsettledRestore {
  QString list;          // the list of its moves
  QString keptFolder;    // the files as they were before the restore
  QString backupFolder;  // the backup it restored, as the list says
  QString why;           // which files show neither, or which step failed, or why the list is not taken
  // What puts the files back by hand, a line a step; empty when the list is not taken. Where another
  // list names the same files, each goes back from what the restore that began first kept.
  QStringList putBackByHand;
  bool touched = false;  // the start began to settle it and a step failed
};

// Settles every list left by a restore of the site `siteCode` that did not end: the swap is finished when
// each copy is still whole beside its target or its bytes are already in the target's place; the kept
// files are put back when each target is shown to be as it was or to hold the backup's bytes with its
// kept file at hand. Every list is judged before any is acted on: when one cannot be settled (its files
// show neither, it names anything but the site's own files spelt as the server opens them, it does not
// say whether its copies were whole, or another list names the same files), nothing is touched. The log
// says what was done, and each settled list goes. The lists not settled.
std::vector<UnsettledRestore> SettleInterruptedRestores(const QString& programFolder, const QString& siteCode,
                                                        const FileSteps& steps = SystemFileSteps());

// What the operator is told when a start is refused for lists it could not settle: which folder, where
// each list and the files as they were are, which kept file goes back to which file, and what to do.
QString UnsettledRestoreText(const QString& programFolder, const std::vector<UnsettledRestore>& unsettled);

}  // namespace si::tools
