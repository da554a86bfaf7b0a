#include "tools/restore_moves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <optional>
#include <set>

#include "platform/file_names.h"
#include "tools/backup_log.h"
#include "tools/backup_restore.h"

namespace si::tools {

namespace {

const QString kMovesFile = QStringLiteral("RESTORE-MOVES.json");

// Which file a name stands for: a rename keeps it, a copy does not. Empty when there is none.
QString FileIdentity(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
  return QString::number(static_cast<quint64>(info.st_dev)) + QLatin1Char(':') +
         QString::number(static_cast<quint64>(info.st_ino));
}

// A move as the list holds it: its paths below the program folder, and what its copy and its kept file
// were when the list was written (empty before the copies were made).
struct ListedMove {
  RestoreMove move;
  QString copy;
  QString keptFile;
};

struct MovesList {
  QString backupFolder;
  std::vector<ListedMove> moves;
};

std::optional<MovesList> ReadMovesList(const QString& programFolder, const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(in.readAll());
  if (!document.isObject()) return std::nullopt;
  const QDir program(programFolder);
  const auto path = [&](const QJsonValue& relative) {
    return relative.toString().isEmpty() ? QString() : program.filePath(relative.toString());
  };
  MovesList list;
  list.backupFolder = document[QLatin1String("backup")].toString();
  for (const QJsonValue& entry : document[QLatin1String("moves")].toArray()) {
    ListedMove listed{RestoreMove({}, path(entry[QLatin1String("target")])),
                      entry[QLatin1String("copy")].toString(), entry[QLatin1String("keptFile")].toString()};
    if (listed.move.target.isEmpty()) return std::nullopt;
    listed.move.temporary = path(entry[QLatin1String("temporary")]);
    listed.move.kept = path(entry[QLatin1String("kept")]);
    for (const QJsonValue& journal : entry[QLatin1String("journals")].toArray())
      listed.move.journals.emplace_back(path(journal[0]), path(journal[1]));
    list.moves.push_back(std::move(listed));
  }
  return list;
}

// Settles one list; false when it can be neither finished nor undone.
bool Settle(const QString& programFolder, const QString& keptFolder, const FileSteps& steps) {
  const QString file = keptFolder + QLatin1Char('/') + kMovesFile;
  std::optional<MovesList> list = ReadMovesList(programFolder, file);
  if (!list) {
    qCCritical(lcBackup).noquote() << "the list of a restore's moves cannot be read:" << file;
    return false;
  }
  std::vector<RestoreMove> moves;
  std::vector<QString> keptFiles;
  bool finishable = true;
  for (ListedMove& listed : list->moves) {
    RestoreMove& m = listed.move;
    m.replaced = !listed.copy.isEmpty() && FileIdentity(m.target) == listed.copy;
    if (!m.replaced && (listed.copy.isEmpty() || FileIdentity(m.temporary) != listed.copy))
      finishable = false;
    moves.push_back(std::move(m));
    keptFiles.push_back(listed.keptFile);
  }
  // Every replaced target's earlier content is still where it was kept.
  const auto undoable = [&] {
    for (std::size_t i = 0; i < moves.size(); ++i) {
      if (moves[i].replaced && !moves[i].kept.isEmpty() && FileIdentity(moves[i].kept) != keptFiles[i])
        return false;
    }
    return true;
  };
  const QString restore = QStringLiteral("a restore of %1 did not end:").arg(list->backupFolder);
  bool settled = finishable;
  for (std::size_t i = 0; settled && i < moves.size(); ++i) {
    if (!moves[i].replaced) settled = PutInPlace(moves[i], steps);
  }
  if (settled) {
    qCWarning(lcBackup).noquote() << restore << "the swap is finished, the backup's files are in place";
  } else if (undoable()) {
    settled = PutBack(moves, steps);
    if (settled) qCWarning(lcBackup).noquote() << restore << "the files as they were before it are back";
  }
  SyncMoves(moves, keptFolder);
  if (!settled) {
    qCCritical(lcBackup).noquote()
        << restore << "its files can be neither put in place nor put back; the list of its moves"
        << "stays in" << file << "and no database file is opened";
    return false;
  }
  RemoveRestoreMoves(keptFolder);
  return true;
}

}  // namespace

bool WriteRestoreMoves(const QString& programFolder, const QString& keptFolder, const QString& backupFolder,
                       const std::vector<RestoreMove>& moves, bool copied) {
  const QDir program(programFolder);
  const auto relative = [&](const QString& path) {
    return path.isEmpty() ? QString() : program.relativeFilePath(path);
  };
  QJsonArray list;
  for (const RestoreMove& m : moves) {
    QJsonArray journals;
    for (const auto& [journal, aside] : m.journals)
      journals.append(QJsonArray{relative(journal), relative(aside)});
    list.append(QJsonObject{{QStringLiteral("target"), relative(m.target)},
                            {QStringLiteral("temporary"), relative(m.temporary)},
                            {QStringLiteral("kept"), relative(m.kept)},
                            {QStringLiteral("copy"), copied ? FileIdentity(m.temporary) : QString()},
                            {QStringLiteral("keptFile"), m.kept.isEmpty() ? QString() : FileIdentity(m.kept)},
                            {QStringLiteral("journals"), journals}});
  }
  const QJsonObject document{{QStringLiteral("backup"), backupFolder}, {QStringLiteral("moves"), list}};
  return WriteSynced(keptFolder + QLatin1Char('/') + kMovesFile, QJsonDocument(document).toJson());
}

void RemoveRestoreMoves(const QString& keptFolder) {
  QFile::remove(keptFolder + QLatin1Char('/') + kMovesFile);
}

bool PutInPlace(RestoreMove& move, const FileSteps& steps) {
  for (const auto& [journal, aside] : move.journals) {
    if (QFileInfo::exists(journal) && !steps.replace(journal, aside)) {
      qCWarning(lcBackup) << "restore: cannot move aside" << journal;
      return false;
    }
  }
  if (!steps.replace(move.temporary, move.target)) {
    qCWarning(lcBackup) << "restore: cannot rename over" << move.target;
    return false;
  }
  move.replaced = true;
  return true;
}

bool PutBack(std::vector<RestoreMove>& moves, const FileSteps& steps) {
  bool all = true;
  for (RestoreMove& m : moves) {
    if (m.replaced) {
      if (!m.kept.isEmpty() ? steps.replace(m.kept, m.target) : QFile::remove(m.target)) {
        m.replaced = false;
      } else {
        qCCritical(lcBackup) << "restore: cannot put back" << m.target << "; its copy is" << m.kept;
        all = false;
      }
    } else {
      QFile::remove(m.temporary);
      // An untouched target holds what the kept name holds.
      if (!m.kept.isEmpty() && QFileInfo::exists(m.target)) QFile::remove(m.kept);
    }
    for (const auto& [journal, aside] : m.journals) {
      if (QFileInfo::exists(aside) && !QFileInfo::exists(journal) && !steps.replace(aside, journal))
        all = false;
    }
  }
  return all;
}

void SyncMoves(const std::vector<RestoreMove>& moves, const QString& keptFolder) {
  // The kept folder's own name too: a start looks for the list there.
  std::set<QString> folders{keptFolder, QFileInfo(keptFolder).path()};
  for (const RestoreMove& m : moves) folders.insert(QFileInfo(m.target).path());
  for (const QString& folder : folders) (void)SyncFolder(folder);
}

bool SettleInterruptedRestores(const QString& programFolder, const FileSteps& steps) {
  const QDir catalogues(platform::ResolveUnder(programFolder, kBackupPrefix));
  bool settled = true;
  for (const QString& name :
       catalogues.entryList({kPreRestorePrefix + QLatin1Char('*')}, QDir::Dirs, QDir::Name)) {
    const QString keptFolder = catalogues.filePath(name);
    // A list cut while it was written: the one before it, if any, stands.
    QFile::remove(keptFolder + QLatin1Char('/') + kMovesFile + QStringLiteral(".part"));
    if (QFileInfo::exists(keptFolder + QLatin1Char('/') + kMovesFile) &&
        !Settle(programFolder, keptFolder, steps))
      settled = false;
  }
  return settled;
}

}  // namespace si::tools
