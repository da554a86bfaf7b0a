#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>

#include "tools/backup_restore.h"

namespace si::test {

// Where a restore's process dies, as by a kill or a power cut: after its `afterRename`-th rename (0:
// before the first), before its `beforeCopy`-th copy (1: the first), or after its `afterKeep`-th second
// name of a file (its kept files, then what it puts back). -1: not there. Its `failRename`-th rename
// fails first, as on a file held open, so that it puts back what it replaced.
struct Cut {
  int afterRename = -1;
  int beforeCopy = -1;
  int afterKeep = -1;
  int failRename = -1;
};

// Runs the restore in a child process that ends at once at `cut`. True when it ended there.
bool CutRestore(const tools::BackupPlace& place, const QString& backupFolder, const QDateTime& now, Cut cut);

// Runs the settle of a start on `programFolder` (site `siteCode`) in a child process that ends at once after
// its `afterStep`-th file step (a rename or a second name of a file; 0: before the first). True when it ended
// there.
bool CutSettle(const QString& programFolder, const QString& siteCode, int afterStep);

// Every file below `folder` but the single-instance lock of a server that ran there, by relative path,
// with its bytes.
std::map<QString, QByteArray> FilesBelow(const QString& folder);

// Copies what the folder `from` holds into the folder `to` as an operator copies a crashed site before
// touching it (`cp -a`): the same names, bytes, times and links, other inodes.
bool CopyAsTheOperatorDoes(const QString& from, const QString& to);

// Does what the text of a refused start says, as an operator follows it by hand: each "X goes back to Y."
// moves X over Y, each "X ...: remove it." removes X, the lines that say to leave a file leave it; then the
// copies ending in ".restoring" and the names ending in ".putting-back" below `programFolder` are
// removed, and each list of moves the text names. The steps that could not be done.
QStringList FollowByHand(const QString& programFolder, const QString& refusal);

// Rewrites a restore's list of moves as the earlier version wrote it: each copy and kept file named by
// the device and inode it had (here ones that no file of a copied folder has), no sums.
bool RewriteAsTheEarlierVersion(const QString& listFile);

}  // namespace si::test
