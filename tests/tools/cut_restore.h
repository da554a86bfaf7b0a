#pragma once

#include <QDateTime>
#include <QString>

#include "tools/backup_restore.h"

namespace si::test {

// Where a restore's process dies, as by a kill or a power cut: after its `afterRename`-th rename (0:
// before the first), or before its `beforeCopy`-th copy (1: the first). -1: not there.
struct Cut {
  int afterRename = -1;
  int beforeCopy = -1;
};

// Runs the restore in a child process that ends at once at `cut`. True when it ended there.
bool CutRestore(const tools::BackupPlace& place, const QString& backupFolder, const QDateTime& now, Cut cut);

}  // namespace si::test
