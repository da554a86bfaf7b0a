#include "tools/restore_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <set>

#include "platform/file_names.h"
#include "tools/file_steps.h"
#include "tools/site_files.h"

namespace si::tools {

namespace {

const QString kMovesFile = QStringLiteral("RESTORE-MOVES.json");
const QString kTemporarySuffix = QStringLiteral(".restoring");
const QString kPutBackSuffix = QStringLiteral(".putting-back");
const char* const kJournalSuffixes[] = {"-journal", "-wal", "-shm"};

QJsonObject SumJson(const FileSum& sum) {
  return {{QStringLiteral("size"), static_cast<double>(sum.size)}, {QStringLiteral("xxh3"), sum.xxh3}};
}

std::optional<FileSum> SumFrom(const QJsonValue& value) {
  const QString xxh3 = value[QLatin1String("xxh3")].toString();
  const double size = value[QLatin1String("size")].toDouble(-1);
  if (xxh3.size() != 32 || size < 0) return std::nullopt;
  return FileSum{static_cast<qint64>(size), xxh3};
}

// The paths of a list, as it holds them: relative to the program folder.
struct ListPaths {
  QDir program;
  QString relative(const QString& path) const {
    return path.isEmpty() ? QString() : program.relativeFilePath(path);
  }
  QString absolute(const QString& relative) const { return program.filePath(relative); }
};

// How the server spells the site's file that `relative` names, letter case ignored: MainSI, MainLocalSI
// or a data file under the data folder's own name; empty when it names none of them.
QString ServersSpelling(const QString& relative, const QString& site) {
  const QStringList parts = relative.split(QLatin1Char('/'));
  for (const QString& stem : kMainFileStems) {
    if (parts.size() == 1 && relative.compare(stem + site, Qt::CaseInsensitive) == 0) return stem + site;
  }
  if (parts.size() == 2 && parts[0].compare(kDataFolder, Qt::CaseInsensitive) == 0 &&
      IsDataFileName(parts[1], site))
    return kDataFolder + QLatin1Char('/') + parts[1];
  return {};
}

// The name the server opens the site's file `relative` under (a target NotARestoreTarget takes): as the
// file is spelt on the disk, or as the server spells it where no file of that name is there. A name in
// other letters than that is another file on a disk that tells letter cases apart.
QString ServedName(const ListPaths& paths, const QString& relative, const QString& siteCode) {
  return paths.relative(
      platform::ResolveUnder(paths.program.path(), ServersSpelling(relative, siteCode.trimmed())));
}

// Why the list's `entry` at `index` is not a move of the site's, compared with the names made from its
// target; empty when it is one. The move made from it goes into `move`.
QString TakeMove(const QJsonValue& entry, int index, const ListPaths& paths, const QString& keptFolder,
                 const QString& siteCode, RestoreMove& move) {
  const QString target = entry[QLatin1String("target")].toString();
  if (const QString why = NotARestoreTarget(target, siteCode); !why.isEmpty())
    return QStringLiteral("it names \"%1\", %2").arg(target, why);
  if (const QString served = ServedName(paths, target, siteCode); served != target)
    return QStringLiteral("it names \"%1\", which is not how the file \"%2\" is spelt").arg(target, served);
  move = MoveOf({}, paths.absolute(target), keptFolder);
  const auto differs = [&](const char* field, const QString& made) {
    const QJsonValue stored = entry[QLatin1String(field)];
    return !stored.isUndefined() && stored.toString() != paths.relative(made);
  };
  const QString kept = KeptNameOf(move, keptFolder, index);
  const QJsonValue keptValue = entry[QLatin1String("kept")];
  const QString storedKept = keptValue.toString();
  if (differs("temporary", move.temporary) || (!keptValue.isUndefined() && !keptValue.isString()) ||
      (!storedKept.isEmpty() && storedKept != paths.relative(kept)))
    return QStringLiteral("it names for \"%1\" a file that is not that file's copy or kept file").arg(target);
  std::set<std::pair<QString, QString>> journals;
  for (const auto& [journal, aside] : move.journals)
    journals.emplace(paths.relative(journal), paths.relative(aside));
  for (const QJsonValue& journal : entry[QLatin1String("journals")].toArray()) {
    if (!journals.count({journal[0].toString(), journal[1].toString()}))
      return QStringLiteral("it names for \"%1\" a file that is not one of that file's journals").arg(target);
  }
  if (!storedKept.isEmpty()) move.kept = kept;
  move.copy = SumFrom(entry[QLatin1String("sum")]);
  return {};
}

}  // namespace

RestoreMove MoveOf(QString source, QString target, const QString& keptFolder) {
  RestoreMove move;
  move.source = std::move(source);
  move.target = std::move(target);
  move.temporary = move.target + kTemporarySuffix;
  for (const char* suffix : kJournalSuffixes) {
    const QString journal = move.target + QLatin1String(suffix);
    move.journals.emplace_back(journal, keptFolder + QLatin1Char('/') + QFileInfo(journal).fileName());
  }
  return move;
}

QString RestoreListFile(const QString& keptFolder) {
  return keptFolder + QLatin1Char('/') + kMovesFile;
}

QString KeptNameOf(const RestoreMove& move, const QString& keptFolder, int index) {
  return keptFolder + QLatin1Char('/') + QString::number(index) + QLatin1Char('-') +
         QFileInfo(move.target).fileName();
}

QString PuttingBackNameOf(const RestoreMove& move) {
  return move.target + kPutBackSuffix;
}

QString NotARestoreTarget(const QString& relative, const QString& siteCode) {
  const QString site = siteCode.trimmed();
  if (relative.isEmpty()) return QStringLiteral("an empty name");
  if (QDir::isAbsolutePath(relative)) return QStringLiteral("a path outside the program folder");
  const QStringList parts = relative.split(QLatin1Char('/'));
  if (QDir::cleanPath(relative) != relative || parts.contains(QStringLiteral("..")) ||
      parts.contains(QStringLiteral(".")))
    return QStringLiteral("a path that does not stay in the program folder");
  if (!ServersSpelling(relative, site).isEmpty()) return {};
  return QStringLiteral("which is not MainSI, MainLocalSI or a data file of the site %1").arg(site);
}

QString RestoreTargetsProblem(const QString& programFolder, const QString& siteCode,
                              const std::vector<RestoreMove>& moves) {
  const ListPaths paths{QDir(programFolder)};
  QStringList seen;
  for (const RestoreMove& m : moves) {
    const QString relative = paths.relative(m.target);
    if (const QString why = NotARestoreTarget(relative, siteCode); !why.isEmpty())
      return QStringLiteral("it names \"%1\", %2").arg(relative, why);
    if (seen.contains(relative, Qt::CaseInsensitive))
      return QStringLiteral("it names \"%1\" twice").arg(relative);
    seen << relative;
  }
  return {};
}

bool WriteRestoreMoves(const QString& programFolder, const QString& keptFolder, const QString& backupFolder,
                       const std::vector<RestoreMove>& moves, bool copied) {
  const ListPaths paths{QDir(programFolder)};
  QJsonArray list;
  for (const RestoreMove& m : moves) {
    QJsonArray journals;
    for (const auto& [journal, aside] : m.journals)
      journals.append(QJsonArray{paths.relative(journal), paths.relative(aside)});
    QJsonObject move{{QStringLiteral("target"), paths.relative(m.target)},
                     {QStringLiteral("temporary"), paths.relative(m.temporary)},
                     {QStringLiteral("kept"), paths.relative(m.kept)},
                     {QStringLiteral("journals"), journals}};
    if (copied && m.copy) move.insert(QStringLiteral("sum"), SumJson(*m.copy));
    list.append(move);
  }
  const QJsonObject document{{QStringLiteral("backup"), backupFolder},
                             {QStringLiteral("copied"), copied},
                             {QStringLiteral("moves"), list}};
  return WriteSynced(RestoreListFile(keptFolder), QJsonDocument(document).toJson());
}

std::variant<RestoreList, QString> ReadRestoreMoves(const QString& programFolder, const QString& keptFolder,
                                                    const QString& siteCode) {
  RestoreList list;
  list.file = RestoreListFile(keptFolder);
  list.keptFolder = keptFolder;
  QFile in(list.file);
  if (!in.open(QIODevice::ReadOnly)) return QStringLiteral("The list of its moves cannot be read.");
  const QJsonDocument document = QJsonDocument::fromJson(in.readAll());
  const QJsonValue moves = document[QLatin1String("moves")];
  if (!document.isObject() || !moves.isArray())
    return QStringLiteral("The list of its moves cannot be read.");
  if (moves.toArray().isEmpty())
    return QStringLiteral("The list of its moves is not taken: it names no file.");
  list.backupFolder = document[QLatin1String("backup")].toString();
  const ListPaths paths{QDir(programFolder)};
  // The earlier version said whether the copies were made only by the device and inode of each copy,
  // which each of its moves names, with those of its kept file (empty where there was none yet).
  bool earlierVersion = !document.object().contains(QLatin1String("copied"));
  bool identities = false;
  // Only a list written once the copies are made names a kept file or a copy's sum.
  bool namesWhatCopiesLeave = false;
  const QJsonArray entries = moves.toArray();
  for (int i = 0; i < entries.size(); ++i) {
    RestoreMove move;
    if (const QString why = TakeMove(entries[i], i, paths, keptFolder, siteCode, move); !why.isEmpty())
      return QStringLiteral("The list of its moves is not taken: ") + why + QLatin1Char('.');
    earlierVersion = earlierVersion && entries[i][QLatin1String("copy")].isString() &&
                     entries[i][QLatin1String("keptFile")].isString();
    identities = identities || !entries[i][QLatin1String("copy")].toString().isEmpty();
    namesWhatCopiesLeave =
        namesWhatCopiesLeave || !move.kept.isEmpty() || !entries[i][QLatin1String("sum")].isUndefined();
    list.moves.push_back(std::move(move));
  }
  if (const QString why = RestoreTargetsProblem(programFolder, siteCode, list.moves); !why.isEmpty())
    return QStringLiteral("The list of its moves is not taken: ") + why + QLatin1Char('.');
  // Taken for a list written before its copies, a list whose copies were whole would have no target
  // checked; only what says so for sure is taken.
  const QJsonValue copied = document[QLatin1String("copied")];
  if (!copied.isBool() && !earlierVersion)
    return QStringLiteral(
        "The list of its moves is not taken: it does not say whether its copies were whole.");
  list.copied = copied.isBool() ? copied.toBool() : identities;
  // Taken for a list written before its copies, it would have every file left as it was while a file
  // may hold the backup's copy.
  if (!list.copied && namesWhatCopiesLeave)
    return QStringLiteral(
        "The list of its moves is not taken: it says it was written before its copies, yet it names a "
        "kept file or a copy's sum, which only a list written after them holds.");
  // Written after the copies, the list names every kept file; one it does not name would make a start
  // take the file it was kept from for one the backup added.
  for (std::size_t i = 0; list.copied && i < list.moves.size(); ++i) {
    const RestoreMove& m = list.moves[i];
    if (m.kept.isEmpty() && QFileInfo::exists(KeptNameOf(m, keptFolder, static_cast<int>(i))))
      return QStringLiteral(
                 "The list of its moves is not taken: it names no kept file for \"%1\", whose "
                 "kept file is there.")
          .arg(paths.relative(m.target));
  }
  return list;
}

void RemoveRestoreMoves(const QString& keptFolder) {
  (void)QFile::remove(RestoreListFile(keptFolder));
  (void)SyncFolder(keptFolder);
}

namespace {

// When a restore began, as it named its pre-restore folder: the time, then the number a second restore
// of the same second adds to the name (none is the first).
std::pair<QString, int> BeganAt(const QString& folderName) {
  const QString time = folderName.mid(kPreRestorePrefix.size(), 19);
  const QString number = folderName.mid(kPreRestorePrefix.size() + 20);
  return {time, number.isEmpty() ? 1 : number.toInt()};
}

// In the order the restores began.
QStringList PreRestoreFolders(const QString& programFolder) {
  const QDir catalogues(platform::ResolveUnder(programFolder, kBackupPrefix));
  QStringList names = catalogues.entryList({kPreRestorePrefix + QLatin1Char('*')}, QDir::Dirs, QDir::Name);
  std::stable_sort(names.begin(), names.end(),
                   [](const QString& a, const QString& b) { return BeganAt(a) < BeganAt(b); });
  QStringList folders;
  for (const QString& name : names) folders << catalogues.filePath(name);
  return folders;
}

}  // namespace

QStringList RestoreListsLeft(const QString& programFolder) {
  QStringList folders;
  for (const QString& folder : PreRestoreFolders(programFolder)) {
    if (QFileInfo::exists(RestoreListFile(folder))) folders << folder;
  }
  return folders;
}

void RemoveCutListWrites(const QString& programFolder) {
  for (const QString& folder : PreRestoreFolders(programFolder))
    (void)QFile::remove(PartOf(RestoreListFile(folder)));
}

}  // namespace si::tools
