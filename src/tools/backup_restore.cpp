/*
 * Backs up the server's main files and the site's data files into a new dated folder and records
 * it in the week's catalogue, and restores such a folder over the current files. A backup copies
 * one file at a time through the given FileSteps, reports progress after each copy and then
 * appends a catalogue entry. A restore runs in phases: it checks every source and the target list,
 * writes the list of moves, keeps each current file and copies each source beside its target,
 * writes the list again, and renames everything into place. Every failure after the first list
 * write goes through one handler that tries to put the files back.
 */
#include "tools/backup_restore.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

#include "platform/file_names.h"
#include "text/day_serial.h"
#include "tools/backup_catalogue.h"
#include "tools/backup_log.h"
#include "tools/restore_moves.h"

namespace si::tools {

namespace {

// Box texts for a failed file step; the window's Action shows a warning instead of information
// only when a message ends in "is failed.".
const QString kBackupFailed = QStringLiteral("Some files may not be closed. BackUp is failed.");
const QString kRestoreFailed = QStringLiteral("Some files may not be closed. Restore is failed.");

// The files of a data folder that carry the site extension, by name.
std::optional<QStringList> DataFiles(const QString& folder, const QString& site) {
  const QDir dir(folder);
  // nullopt means the folder is missing or unreadable, which callers report as no data; an empty
  // folder gives an empty list, and the work goes on with the main files only.
  if (!dir.exists() || !dir.isReadable()) return std::nullopt;
  QStringList names;
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
    if (IsDataFileName(name, site)) names << name;
  }
  return names;
}

// Appends -2, -3 and so on until nothing of that name exists, whether file or folder: if ".../X"
// and ".../X-2" exist, the result is ".../X-3".
QString Unique(const QString& folderPath) {
  QString path = folderPath;
  for (int n = 2; QFileInfo::exists(path); ++n) path = folderPath + QLatin1Char('-') + QString::number(n);
  return path;
}

// Added to the restore failure message when the put-back failed too, so the user learns where the
// former files were kept.
QString LeftToSettleText(const QString& keptCopy) {
  return QStringLiteral(
             "\r\n\r\nSome files could not be put back as they were. The server takes no posting until it "
             "is started again, and that start settles them. The files as they were before the restore are "
             "in %1.")
      .arg(QDir::toNativeSeparators(keptCopy));
}

}  // namespace

// The time goes down to the second, so two backups in the same second get the same name; Unique
// tells them apart.
QString BackupFolderName(const QString& periodCode, const QDateTime& at) {
  return kBackupPrefix + QLatin1Char('-') + periodCode + QLatin1Char('-') +
         at.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
}

QString BackupCataloguePath(const BackupPlace& place) {
  // The site code is trimmed here as everywhere else, so a padded site code names the same
  // catalogue; the window's catalogueOf builds the same file name under any folder.
  return place.programFolder + QLatin1Char('/') + kBackupPrefix + QLatin1Char('/') + kBackupPrefix +
         QLatin1Char('-') + place.periodCode + QLatin1Char('.') + place.siteCode.trimmed();
}

BackupOutcome BackUpDatabaseFiles(const BackupPlace& place, const QString& location, const QDateTime& now,
                                  const CopyProgress& progress, const FileSteps& steps) {
  const QString site = place.siteCode.trimmed();
  const QString catalogue = BackupCataloguePath(place);
  // Checked before anything is copied, so a full week leaves no backup folder that cannot be
  // recorded; a missing catalogue counts 0.
  if (BackupCatalogueCount(catalogue) >= kCatalogueMaxEntries) {
    return {false,
            QStringLiteral("The backup catalogue of this week is full (%1 backups). BackUp is refused.")
                .arg(kCatalogueMaxEntries),
            {}};
  }
  const QString dataFolder = platform::ResolveUnder(place.programFolder, kDataFolder);
  const std::optional<QStringList> dataFiles = DataFiles(dataFolder, site);
  // Only a missing or unreadable data folder refuses the backup.
  if (!dataFiles) return {false, QStringLiteral("No Data to back up !"), {}};

  // The location is cleaned before the name is joined, and Unique keeps an existing folder from
  // being written into.
  const QString folderPath =
      Unique(QDir::cleanPath(location) + QLatin1Char('/') + BackupFolderName(place.periodCode, now));
  // Creates the backup folder and its data subfolder in one call; the main files go to the backup
  // folder itself.
  QDir().mkpath(folderPath + QLatin1Char('/') + kDataFolder);
  QList<std::pair<QString, QString>> copies;
  // Main files come first, each named stem plus site code and taken from the program folder; data
  // files follow in name order.
  for (const QString& stem : kMainFileStems) {
    copies.append({platform::ResolveUnder(place.programFolder, stem + site),
                   folderPath + QLatin1Char('/') + stem + site});
  }
  for (const QString& name : *dataFiles)
    copies.append({dataFolder + QLatin1Char('/') + name,
                   folderPath + QLatin1Char('/') + kDataFolder + QLatin1Char('/') + name});
  // Stops at the first failed copy and still returns the folder path, so the partial folder can be
  // found. With seven copies, progress runs from 1 of 7 to 7 of 7.
  for (int i = 0; i < copies.size(); ++i) {
    if (!steps.copy(copies[i].first, copies[i].second)) {
      qCWarning(lcBackup) << "backup: cannot copy" << copies[i].first;
      return {false, kBackupFailed, folderPath};
    }
    if (progress) progress(i + 1, static_cast<int>(copies.size()));
  }
  // The catalogue always sits under the program folder, even when the backup went to another
  // location, so its folder may not exist yet.
  QDir().mkpath(QFileInfo(catalogue).path());
  // The name is the folder's last part, including any suffix from Unique; the full path is stored
  // too.
  const CatalogueEntry entry{QFileInfo(folderPath).fileName(), folderPath};
  // The day serial only reaches the file when the catalogue is empty and gets its header.
  if (!AppendBackupCatalogue(catalogue, entry, text::DayNumber(now))) {
    qCWarning(lcBackup) << "backup: the catalogue" << catalogue << "cannot be written";
    // The copies stay on the disk: the backup exists, but no catalogue entry points to it.
    return {false, QStringLiteral("BackUp is finished, but it cannot be recorded in the catalogue."),
            folderPath};
  }
  return {true, QStringLiteral("BackUp is successfully finished."), folderPath};
}

RestoreOutcome RestoreDatabaseFiles(const BackupPlace& place, const QString& backupFolder,
                                    const QDateTime& now, const CopyProgress& progress,
                                    const FileSteps& steps) {
  RestoreOutcome outcome;
  // Empty when the window had no valid row selected.
  const QString chosen = backupFolder.trimmed();
  if (chosen.isEmpty()) {
    outcome.message =
        QStringLiteral("You have selected nothing to restore.\r\nPlease make sure your selection is done.");
    return outcome;
  }
  const QString site = place.siteCode.trimmed();
  // The chosen folder is read by its stored path as it stands; only the names inside it match in any case.
  const QString sourceData = platform::EntryIn(chosen, kDataFolder);
  const std::optional<QStringList> sourceFiles = DataFiles(sourceData, site);
  if (!sourceFiles) {
    outcome.message = QStringLiteral("No Data to Restore !");
    return outcome;
  }
  const QString dataFolder = platform::ResolveUnder(place.programFolder, kDataFolder);
  QDir().mkpath(dataFolder);

  // The folder for the current files takes the time to the second under the program folder's
  // backup folder. It is only created after every check has passed.
  const QString keptCopy =
      Unique(platform::ResolveUnder(place.programFolder, kBackupPrefix) + QLatin1Char('/') +
             kPreRestorePrefix + now.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")));
  // Every source is checked before anything is touched.
  std::vector<RestoreMove> moves;
  // Main files first, then data files; the index of each move later picks its kept name.
  for (const QString& stem : kMainFileStems) {
    moves.push_back(MoveOf(platform::EntryIn(chosen, stem + site),
                           platform::ResolveUnder(place.programFolder, stem + site), keptCopy));
  }
  for (const QString& name : *sourceFiles)
    moves.push_back(
        MoveOf(sourceData + QLatin1Char('/') + name, platform::ResolveUnder(dataFolder, name), keptCopy));
  // Any missing or unreadable source ends the restore before a folder is made or a file is
  // touched; keptCopy stays empty in the outcome.
  for (const RestoreMove& m : moves) {
    const QFileInfo info(m.source);
    if (!info.isFile() || !info.isReadable()) {
      qCWarning(lcBackup) << "restore: missing source" << m.source;
      outcome.message = kRestoreFailed;
      return outcome;
    }
  }
  // The list that a start would settle by must hold only the site's own files, each once (two names of a
  // backup that differ in letter case only would be one file here).
  if (const QString why = RestoreTargetsProblem(place.programFolder, site, moves); !why.isEmpty()) {
    // noquote prints the reason without the quotes QDebug would add.
    qCWarning(lcBackup).noquote() << "restore: the backup" << chosen << "cannot be restored:" << why;
    outcome.message = kRestoreFailed;
    return outcome;
  }
  // Current data files with no same-named backup file, ignoring letter case, are not among the
  // moves and stay. With current A.x and B.x and a backup holding a.x, B.x is reported.
  const std::optional<QStringList> current = DataFiles(dataFolder, site);
  for (const QString& name : current.value_or(QStringList())) {
    if (!sourceFiles->contains(name, Qt::CaseInsensitive)) outcome.filesKept << name;
  }

  // Set and created only now, so a refused restore leaves no pre-restore folder behind.
  outcome.keptCopy = keptCopy;
  QDir().mkpath(outcome.keptCopy);
  // Every failure after the first list write: PutBack undoes what the moves record, and the moves
  // are synced. The list is deleted only if the put-back worked; otherwise it stays for the next
  // start to settle from, and the outcome says so.
  const auto fail = [&](const QString& why) {
    qCWarning(lcBackup) << "restore:" << why;
    const bool putBack = PutBack(moves, steps);
    SyncMoves(moves, outcome.keptCopy);
    outcome.message = kRestoreFailed;
    if (putBack) {
      RemoveRestoreMoves(outcome.keptCopy);
      return outcome;
    }
    // The rest is left to the next start, with the list; nothing may serve the mix meanwhile.
    outcome.leftToSettle = true;
    outcome.message += LeftToSettleText(outcome.keptCopy);
    qCCritical(lcBackup) << "restore: some files could not be put back; the files as they were are in"
                         << outcome.keptCopy;
    return outcome;
  };

  // Written before any file is touched, with the last argument false; if this fails, the handler
  // runs with no move yet kept or copied.
  if (!WriteRestoreMoves(place.programFolder, outcome.keptCopy, chosen, moves, false))
    return fail(QStringLiteral("cannot write the list of moves into ") + outcome.keptCopy);
  const int total = static_cast<int>(moves.size());
  for (int i = 0; i < total; ++i) {
    RestoreMove& m = moves[static_cast<std::size_t>(i)];
    const QString keptName = KeptNameOf(m, outcome.keptCopy, i);
    // A file that exists only in the backup has nothing to keep, and m.kept stays unset.
    if (QFileInfo::exists(m.target)) {
      if (!steps.keep(m.target, keptName)) return fail(QStringLiteral("cannot keep ") + m.target);
      // Set only after the keep succeeded, so a put-back sees exactly what was moved aside.
      m.kept = keptName;
    }
    // The copy goes to the move's temporary name beside its target, not over the target; m.copy
    // records whether it succeeded.
    m.copy = steps.copy(m.source, m.temporary);
    if (!m.copy) return fail(QStringLiteral("cannot copy ") + m.source);
    // Progress counts keep-and-copy steps only; the renames that follow report none.
    if (progress) progress(i + 1, total);
  }
  // The copies and the kept files are on the disk before the list says what the copies hold.
  SyncMoves(moves, outcome.keptCopy);
  // Second write, with the last argument true, after the sync, so the list only claims copies that
  // are already on the disk.
  if (!WriteRestoreMoves(place.programFolder, outcome.keptCopy, chosen, moves, true))
    return fail(QStringLiteral("cannot write the list of moves into ") + outcome.keptCopy);
  // The renames over the targets run only after every copy exists, so a failure here leaves fewer
  // files to undo.
  for (RestoreMove& m : moves) {
    if (!PutInPlace(m, steps)) return fail(QStringLiteral("cannot put in place ") + m.target);
  }
  // Synced before the list is removed; once it is gone, the next start has nothing to settle.
  SyncMoves(moves, outcome.keptCopy);
  RemoveRestoreMoves(outcome.keptCopy);
  outcome.ok = true;
  outcome.message = QStringLiteral("Restore is successfully finished.");
  // Data files untouched by the restore are listed so the user knows they do not come from the
  // backup.
  if (!outcome.filesKept.isEmpty()) {
    outcome.message +=
        QStringLiteral("\r\n\r\nThese files are not in the backup and stay as they were:\r\n") +
        outcome.filesKept.join(QStringLiteral("\r\n"));
  }
  return outcome;
}

}  // namespace si::tools
