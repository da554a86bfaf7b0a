#include "tools/restore_moves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <set>

#include "platform/file_names.h"
#include "tools/backup_log.h"
#include "tools/backup_restore.h"

namespace si::tools {

namespace {

const QString kMovesFile = QStringLiteral("RESTORE-MOVES.json");
// A second name of a kept file beside its target, renamed over the target: the kept content goes back in
// one step and the kept file stays where it was kept.
const QString kPutBackSuffix = QStringLiteral(".putting-back");

QJsonObject SumJson(const FileSum& sum) {
  return {{QStringLiteral("size"), static_cast<double>(sum.size)}, {QStringLiteral("xxh3"), sum.xxh3}};
}

std::optional<FileSum> SumFrom(const QJsonValue& value) {
  const QString xxh3 = value[QLatin1String("xxh3")].toString();
  const double size = value[QLatin1String("size")].toDouble(-1);
  if (xxh3.size() != 32 || size < 0) return std::nullopt;
  return FileSum{static_cast<qint64>(size), xxh3};
}

struct MovesList {
  QString backupFolder;
  bool copied = false;  // written once every copy and kept file was on the disk
  std::vector<RestoreMove> moves;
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
  // The earlier version said the copies were made only by naming the device and inode of each.
  bool identities = false;
  for (const QJsonValue& entry : document[QLatin1String("moves")].toArray()) {
    RestoreMove move({}, path(entry[QLatin1String("target")]));
    if (move.target.isEmpty()) return std::nullopt;
    move.temporary = path(entry[QLatin1String("temporary")]);
    move.kept = path(entry[QLatin1String("kept")]);
    move.copy = SumFrom(entry[QLatin1String("sum")]);
    identities = identities || !entry[QLatin1String("copy")].toString().isEmpty();
    for (const QJsonValue& journal : entry[QLatin1String("journals")].toArray())
      move.journals.emplace_back(path(journal[0]), path(journal[1]));
    list.moves.push_back(std::move(move));
  }
  const QJsonValue copied = document[QLatin1String("copied")];
  list.copied = copied.isBool() ? copied.toBool() : identities;
  return list;
}

// What the files on the disk show of one move of a list written after the copies.
enum class Shown {
  Replaced,  // no copy beside the target, which holds the copy's bytes: its rename was made
  Ready,     // the copy is beside its target and whole: its rename was not made and can be
  AsBefore,  // the target is as it was before the restore (a copy beside it, not whole, is of no use)
  Neither,   // nothing shows whether its rename was made
};

Shown Show(const RestoreMove& m) {
  // The rename takes the copy's name away in the step that puts it in the target's place.
  if (QFileInfo::exists(m.temporary))
    return m.copy && SumOfFile(m.temporary) == m.copy ? Shown::Ready : Shown::AsBefore;
  const bool present = QFileInfo::exists(m.target);
  const std::optional<FileSum> target = present ? SumOfFile(m.target) : std::nullopt;
  if (target && target == m.copy) return Shown::Replaced;
  if (m.kept.isEmpty()) return present ? Shown::Neither : Shown::AsBefore;
  if (target && QFileInfo::exists(m.kept) && SumOfFile(m.kept) == target) return Shown::AsBefore;
  return Shown::Neither;
}

QStringList Relative(const QString& programFolder, const QStringList& paths) {
  QStringList relative;
  for (const QString& path : paths) relative << QDir(programFolder).relativeFilePath(path);
  return relative;
}

// Puts the target's kept content back, or removes the target when it had none.
bool PutKeptBack(const RestoreMove& m, const FileSteps& steps) {
  if (m.kept.isEmpty()) return QFile::remove(m.target) || !QFileInfo::exists(m.target);
  const QString second = m.target + kPutBackSuffix;
  QFile::remove(second);
  if (!steps.keep(m.kept, second) || !steps.replace(second, m.target)) return false;
  // A target that is already a name of the kept file leaves the second name where it was.
  return !QFileInfo::exists(second) || QFile::remove(second);
}

// Settles one list; what is left unsettled when it can be neither finished nor undone.
std::optional<UnsettledRestore> Settle(const QString& programFolder, const QString& keptFolder,
                                       const FileSteps& steps) {
  const QString file = keptFolder + QLatin1Char('/') + kMovesFile;
  UnsettledRestore unsettled{file, keptFolder, {}, {}};
  std::optional<MovesList> list = ReadMovesList(programFolder, file);
  if (!list) {
    unsettled.why = QStringLiteral("The list of its moves cannot be read.");
    return unsettled;
  }
  unsettled.backupFolder = list->backupFolder;
  std::vector<RestoreMove>& moves = list->moves;
  // No rename is made before the list says the copies are whole: a list written before them leaves
  // every target as it was.
  std::vector<Shown> shown;
  QStringList neither;
  for (const RestoreMove& m : moves) {
    shown.push_back(list->copied ? Show(m) : Shown::AsBefore);
    if (shown.back() == Shown::Neither) neither << m.target;
  }
  if (!neither.isEmpty()) {
    unsettled.why = QStringLiteral("These files are neither the backup's nor as they were before it: ") +
                    Relative(programFolder, neither).join(QStringLiteral(", ")) + QLatin1Char('.');
    return unsettled;
  }
  for (std::size_t i = 0; i < moves.size(); ++i) moves[i].replaced = shown[i] == Shown::Replaced;
  const QString restore = QStringLiteral("a restore of %1 did not end:").arg(list->backupFolder);
  const bool finishable = std::all_of(shown.begin(), shown.end(),
                                      [](Shown s) { return s == Shown::Replaced || s == Shown::Ready; });
  if (finishable) {
    QStringList stuck;
    for (RestoreMove& m : moves) {
      if (!m.replaced && !PutInPlace(m, steps)) {
        stuck << m.target;
        break;
      }
    }
    SyncMoves(moves, keptFolder);
    if (!stuck.isEmpty()) {
      unsettled.why = QStringLiteral("The backup's copy cannot be put in the place of ") +
                      Relative(programFolder, stuck).join(QStringLiteral(", ")) + QLatin1Char('.');
      return unsettled;
    }
    qCWarning(lcBackup).noquote() << restore << "the swap is finished, the backup's files are in place";
  } else {
    QStringList lost;
    for (const RestoreMove& m : moves) {
      if (m.replaced && !m.kept.isEmpty() && !QFileInfo::exists(m.kept)) lost << m.kept;
    }
    if (!lost.isEmpty()) {
      unsettled.why = QStringLiteral("These files kept from before it are missing: ") +
                      Relative(programFolder, lost).join(QStringLiteral(", ")) + QLatin1Char('.');
      return unsettled;
    }
    const bool back = PutBack(moves, steps);
    SyncMoves(moves, keptFolder);
    if (!back) {
      QStringList stuck;
      for (const RestoreMove& m : moves) {
        if (m.replaced || QFileInfo::exists(m.temporary)) stuck << m.target;
      }
      unsettled.why = QStringLiteral("These files cannot be put back as they were: ") +
                      Relative(programFolder, stuck).join(QStringLiteral(", ")) + QLatin1Char('.');
      return unsettled;
    }
    qCWarning(lcBackup).noquote() << restore << "the files as they were before it are back";
  }
  RemoveRestoreMoves(keptFolder);
  return std::nullopt;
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
    QJsonObject move{{QStringLiteral("target"), relative(m.target)},
                     {QStringLiteral("temporary"), relative(m.temporary)},
                     {QStringLiteral("kept"), relative(m.kept)},
                     {QStringLiteral("journals"), journals}};
    if (copied && m.copy) move.insert(QStringLiteral("sum"), SumJson(*m.copy));
    list.append(move);
  }
  const QJsonObject document{{QStringLiteral("backup"), backupFolder},
                             {QStringLiteral("copied"), copied},
                             {QStringLiteral("moves"), list}};
  return WriteSynced(keptFolder + QLatin1Char('/') + kMovesFile, QJsonDocument(document).toJson());
}

void RemoveRestoreMoves(const QString& keptFolder) {
  QFile::remove(keptFolder + QLatin1Char('/') + kMovesFile);
  (void)SyncFolder(keptFolder);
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
      if (PutKeptBack(m, steps)) {
        m.replaced = false;
      } else {
        qCCritical(lcBackup) << "restore: cannot put back" << m.target << "; its copy is" << m.kept;
        all = false;
        // Its journals stay aside while the backup's bytes are in its place.
        continue;
      }
    } else if (QFileInfo::exists(m.temporary) && !QFile::remove(m.temporary)) {
      qCWarning(lcBackup) << "restore: cannot remove" << m.temporary;
      all = false;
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

std::vector<UnsettledRestore> SettleInterruptedRestores(const QString& programFolder,
                                                        const FileSteps& steps) {
  const QDir catalogues(platform::ResolveUnder(programFolder, kBackupPrefix));
  std::vector<UnsettledRestore> unsettled;
  for (const QString& name :
       catalogues.entryList({kPreRestorePrefix + QLatin1Char('*')}, QDir::Dirs, QDir::Name)) {
    const QString keptFolder = catalogues.filePath(name);
    // A list cut while it was written: the one before it, if any, stands.
    QFile::remove(keptFolder + QLatin1Char('/') + kMovesFile + QStringLiteral(".part"));
    if (!QFileInfo::exists(keptFolder + QLatin1Char('/') + kMovesFile)) continue;
    if (std::optional<UnsettledRestore> left = Settle(programFolder, keptFolder, steps))
      unsettled.push_back(std::move(*left));
  }
  return unsettled;
}

QString UnsettledRestoreText(const QString& programFolder, const std::vector<UnsettledRestore>& unsettled) {
  const QString crLf = QStringLiteral("\r\n");
  QString text = QStringLiteral(
                     "A restore did not end, and the files in %1 do not show whether they are all the "
                     "backup's or all as they were before it. The server does not start, and nothing was "
                     "changed.")
                     .arg(QDir::toNativeSeparators(programFolder));
  for (const UnsettledRestore& u : unsettled) {
    text += crLf + crLf;
    if (!u.backupFolder.isEmpty())
      text += QStringLiteral("Restore of the backup %1").arg(u.backupFolder) + crLf;
    text += u.why + crLf;
    text +=
        QStringLiteral("The files as they were before it: %1").arg(QDir::toNativeSeparators(u.keptFolder)) +
        crLf;
    text += QStringLiteral("The list of its moves: %1").arg(QDir::toNativeSeparators(u.list));
  }
  text += crLf + crLf +
          QStringLiteral(
              "To start the server, put each file back from the folder of the files as they were "
              "(each named by its number, \"-\" and its name; a journal by its own name), or copy "
              "the backup's files in their place; then remove the copies ending in \".restoring\" "
              "and the list of moves.");
  return text;
}

}  // namespace si::tools
