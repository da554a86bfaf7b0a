#include "tools/backup_restore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "platform/file_names.h"
#include "text/day_serial.h"
#include "tools/backup_catalogue.h"

namespace si::tools {

namespace {

Q_LOGGING_CATEGORY(lcBackup, "si.tools.backup")

const QString kDataFolder = QStringLiteral("SVRSI");
const QString kBackupFailed = QStringLiteral("Some files may not be closed. BackUp is failed.");
const QString kRestoreFailed = QStringLiteral("Some files may not be closed. Restore is failed.");

bool SyncPath(const QString& path, int flags) {
  const int fd = ::open(QFile::encodeName(path).constData(), flags);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool CopySynced(const QString& from, const QString& to) {
  QFile in(from);
  QFile out(to);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  constexpr qint64 kChunk = 1 << 20;
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(kChunk);
    if (chunk.isEmpty() && in.error() != QFile::NoError) return false;
    if (out.write(chunk) != chunk.size()) return false;
  }
  if (!out.flush() || ::fsync(out.handle()) != 0) return false;
  return true;
}

// The files of a data folder that carry the site extension, by name.
std::optional<QStringList> DataFiles(const QString& folder, const QString& site) {
  const QDir dir(folder);
  if (!dir.exists() || !dir.isReadable()) return std::nullopt;
  QStringList names;
  for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name)) {
    if (info.suffix().compare(site, Qt::CaseInsensitive) == 0) names << info.fileName();
  }
  return names;
}

QString Unique(const QString& folderPath) {
  QString path = folderPath;
  for (int n = 2; QFileInfo::exists(path); ++n) path = folderPath + QLatin1Char('-') + QString::number(n);
  return path;
}

struct Move {
  Move(QString from, QString to) : source(std::move(from)), target(std::move(to)) {}
  QString source;
  QString target;
  QString temporary;
  QString kept;  // the target's earlier content, empty when there was none
  std::vector<std::pair<QString, QString>> journals;  // beside the target, and where it was moved
  bool replaced = false;
};

const char* const kJournalSuffixes[] = {"-journal", "-wal", "-shm"};

}  // namespace

FileSteps SystemFileSteps() {
  return {CopySynced,
          [](const QString& from, const QString& to) {
            return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
          },
          [](const QString& from, const QString& to) {
            return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ||
                   CopySynced(from, to);
          }};
}

QString BackupFolderName(const QString& periodCode, const QDateTime& at) {
  return kBackupPrefix + QLatin1Char('-') + periodCode + QLatin1Char('-') +
         at.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
}

QString BackupCataloguePath(const BackupPlace& place) {
  return place.programFolder + QLatin1Char('/') + kBackupPrefix + QLatin1Char('/') + kBackupPrefix +
         QLatin1Char('-') + place.periodCode + QLatin1Char('.') + place.siteCode.trimmed();
}

BackupOutcome BackUpDatabaseFiles(const BackupPlace& place, const QString& location, const QDateTime& now,
                                  const CopyProgress& progress, const FileSteps& steps) {
  const QString site = place.siteCode.trimmed();
  const QString catalogue = BackupCataloguePath(place);
  if (BackupCatalogueCount(catalogue) >= kCatalogueMaxEntries) {
    return {false,
            QStringLiteral("The backup catalogue of this week is full (%1 backups). BackUp is refused.")
                .arg(kCatalogueMaxEntries),
            {}};
  }
  const QString dataFolder = platform::ResolveUnder(place.programFolder, kDataFolder);
  const std::optional<QStringList> dataFiles = DataFiles(dataFolder, site);
  if (!dataFiles) return {false, QStringLiteral("No Data to back up !"), {}};

  const QString folderPath =
      Unique(QDir::cleanPath(location) + QLatin1Char('/') + BackupFolderName(place.periodCode, now));
  QDir().mkpath(folderPath + QLatin1Char('/') + kDataFolder);
  QList<std::pair<QString, QString>> copies;
  for (const QString& stem : {QStringLiteral("MainSI."), QStringLiteral("MainLocalSI.")}) {
    copies.append({platform::ResolveUnder(place.programFolder, stem + site),
                   folderPath + QLatin1Char('/') + stem + site});
  }
  for (const QString& name : *dataFiles)
    copies.append({dataFolder + QLatin1Char('/') + name,
                   folderPath + QLatin1Char('/') + kDataFolder + QLatin1Char('/') + name});
  for (int i = 0; i < copies.size(); ++i) {
    if (!steps.copy(copies[i].first, copies[i].second)) {
      qCWarning(lcBackup) << "backup: cannot copy" << copies[i].first;
      return {false, kBackupFailed, folderPath};
    }
    if (progress) progress(i + 1, static_cast<int>(copies.size()));
  }
  QDir().mkpath(QFileInfo(catalogue).path());
  const CatalogueEntry entry{QFileInfo(folderPath).fileName(), folderPath};
  if (!AppendBackupCatalogue(catalogue, entry, text::DayNumber(now))) {
    qCWarning(lcBackup) << "backup: the catalogue" << catalogue << "cannot be written";
    return {false, QStringLiteral("BackUp is finished, but it cannot be recorded in the catalogue."),
            folderPath};
  }
  return {true, QStringLiteral("BackUp is successfully finished."), folderPath};
}

RestoreOutcome RestoreDatabaseFiles(const BackupPlace& place, const QString& backupFolder,
                                    const QDateTime& now, const CopyProgress& progress,
                                    const FileSteps& steps) {
  RestoreOutcome outcome;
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

  // Every source is checked before anything is touched.
  std::vector<Move> moves;
  for (const QString& stem : {QStringLiteral("MainSI."), QStringLiteral("MainLocalSI.")}) {
    moves.emplace_back(platform::EntryIn(chosen, stem + site),
                       platform::ResolveUnder(place.programFolder, stem + site));
  }
  for (const QString& name : *sourceFiles)
    moves.emplace_back(sourceData + QLatin1Char('/') + name, platform::ResolveUnder(dataFolder, name));
  for (const Move& m : moves) {
    const QFileInfo info(m.source);
    if (!info.isFile() || !info.isReadable()) {
      qCWarning(lcBackup) << "restore: missing source" << m.source;
      outcome.message = kRestoreFailed;
      return outcome;
    }
  }
  const std::optional<QStringList> current = DataFiles(dataFolder, site);
  for (const QString& name : current.value_or(QStringList())) {
    if (!sourceFiles->contains(name, Qt::CaseInsensitive)) outcome.filesKept << name;
  }

  outcome.keptCopy =
      Unique(platform::ResolveUnder(place.programFolder, kBackupPrefix) + QStringLiteral("/PRE-RESTORE-") +
             now.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")));
  QDir().mkpath(outcome.keptCopy);
  const auto undo = [&](const QString& why) {
    qCWarning(lcBackup) << "restore:" << why;
    for (Move& m : moves) {
      if (m.replaced) {
        if (!m.kept.isEmpty() ? !steps.replace(m.kept, m.target) : !QFile::remove(m.target))
          qCCritical(lcBackup) << "restore: cannot put back" << m.target << "; its copy is in"
                               << outcome.keptCopy;
      } else if (!m.kept.isEmpty()) {
        QFile::remove(m.kept);
      }
      for (const auto& [journal, aside] : m.journals) (void)steps.replace(aside, journal);
      if (!m.temporary.isEmpty()) QFile::remove(m.temporary);
    }
    outcome.message = kRestoreFailed;
    return outcome;
  };

  const int total = static_cast<int>(moves.size());
  for (int i = 0; i < total; ++i) {
    Move& m = moves[static_cast<std::size_t>(i)];
    const QString keptName = outcome.keptCopy + QLatin1Char('/') + QString::number(i) + QLatin1Char('-') +
                             QFileInfo(m.target).fileName();
    if (QFileInfo::exists(m.target)) {
      if (!steps.keep(m.target, keptName)) return undo(QStringLiteral("cannot keep ") + m.target);
      m.kept = keptName;
    }
    m.temporary = m.target + QStringLiteral(".restoring");
    if (!steps.copy(m.source, m.temporary)) return undo(QStringLiteral("cannot copy ") + m.source);
    if (progress) progress(i + 1, total);
  }
  for (Move& m : moves) {
    for (const char* suffix : kJournalSuffixes) {
      const QString journal = m.target + QLatin1String(suffix);
      if (!QFileInfo::exists(journal)) continue;
      const QString aside = outcome.keptCopy + QLatin1Char('/') + QFileInfo(journal).fileName();
      if (!steps.replace(journal, aside)) return undo(QStringLiteral("cannot move aside ") + journal);
      m.journals.emplace_back(journal, aside);
    }
    if (!steps.replace(m.temporary, m.target)) return undo(QStringLiteral("cannot rename over ") + m.target);
    m.temporary.clear();
    m.replaced = true;
  }
  SyncPath(dataFolder, O_RDONLY);
  SyncPath(place.programFolder, O_RDONLY);
  outcome.ok = true;
  outcome.message = QStringLiteral("Restore is successfully finished.");
  if (!outcome.filesKept.isEmpty()) {
    outcome.message +=
        QStringLiteral("\r\n\r\nThese files are not in the backup and stay as they were:\r\n") +
        outcome.filesKept.join(QStringLiteral("\r\n"));
  }
  return outcome;
}

}  // namespace si::tools
