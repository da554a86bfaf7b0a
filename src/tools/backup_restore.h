#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

#include "tools/file_steps.h"
#include "tools/site_files.h"

// Backups of the server's database files into dated folders, and the restore of one of them. Both run
// while every listener and database of the process is closed.
namespace si::tools {

// Where the files are: the program folder, the site code (the files' extension) and the current week.
struct BackupPlace {
  QString programFolder;
  QString siteCode;
  QString periodCode;  // yyyyMMWW
};

// File n of m copied.
using CopyProgress = std::function<void(int done, int total)>;

// "BAK-KEMB-<PeriodCode>-yyyy-MM-dd-HH-mm-ss" (37 characters).
QString BackupFolderName(const QString& periodCode, const QDateTime& at);
// The catalogue of the week: <program folder>/BAK-KEMB/BAK-KEMB-<PeriodCode>.<Site>.
QString BackupCataloguePath(const BackupPlace& place);

struct BackupOutcome {
  bool ok = false;
  QString message;     // the box text
  QString folderPath;  // of the backup made
};

// Copies MainSI, MainLocalSI and every file of the data folder with the site extension into a new
// folder in `location` (another name when that second's folder exists) and records it in the week's
// catalogue. A full catalogue refuses before anything is made.
BackupOutcome BackUpDatabaseFiles(const BackupPlace& place, const QString& location, const QDateTime& now,
                                  const CopyProgress& progress = {},
                                  const FileSteps& steps = SystemFileSteps());

struct RestoreOutcome {
  bool ok = false;
  QString message;
  QString keptCopy;       // folder of the files as they were before the restore
  QStringList filesKept;  // data files the backup does not hold, left as they were
  // A failure whose put-back failed too: the files are a mix until the next start settles them.
  bool leftToSettle = false;
};

// Puts the files of the backup folder in place of the server's: every source is checked first, the
// current files are kept in a pre-restore folder, each file is copied beside its target and then all
// are renamed over their targets. A failure at any step leaves every current file as it was; a restore
// whose process ends midway is settled by the next start (tools/restore_moves.h).
RestoreOutcome RestoreDatabaseFiles(const BackupPlace& place, const QString& backupFolder,
                                    const QDateTime& now, const CopyProgress& progress = {},
                                    const FileSteps& steps = SystemFileSteps());

}  // namespace si::tools
