#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "tools/file_sum.h"

// The list of a restore's moves, kept in its pre-restore folder while it runs, and the names a move
// involves. The list is a file on the disk like any other: a start takes from it only which of the
// site's own files the restore replaced, in which order, whether each had content to keep and what each
// copy held; every other name (the copy beside a target, the journals, the kept files) is made here from
// the target and the list's own folder, by the same functions the restore made them with.
namespace si::tools {

// The folder of a restore's kept files and its list: in the catalogue folder, this prefix and the time.
inline const QString kPreRestorePrefix = QStringLiteral("PRE-RESTORE-");

// One file of the backup put in the place of the server's.
struct RestoreMove {
  QString source;     // in the backup; empty when read from a list
  QString target;     // the server's file
  QString temporary;  // the backup's copy beside the target, renamed over it
  QString kept;       // the target's earlier content, in the pre-restore folder; empty: there was none
  std::optional<FileSum> copy;                        // what the copy holds, once made
  std::vector<std::pair<QString, QString>> journals;  // beside the target, and where each goes aside
  bool replaced = false;
};

// The list of a restore's moves in its pre-restore folder.
QString RestoreListFile(const QString& keptFolder);

// The move of a file of a restore kept in `keptFolder`: its copy and its journals' names; no kept content
// yet.
RestoreMove MoveOf(QString source, QString target, const QString& keptFolder);
// Where the target's earlier content is kept: the index, "-" and the target's name.
QString KeptNameOf(const RestoreMove& move, const QString& keptFolder, int index);
// A second name of a kept file beside its target, renamed over the target to put the content back.
QString PuttingBackNameOf(const RestoreMove& move);

// Why `relative` (a path under the program folder, "/" between folders) is not one of the files of the
// site `siteCode` that a restore replaces (MainSI, MainLocalSI, or a file of the data folder with the
// site's extension); empty when it is one. Letter case is ignored, as names are resolved.
QString NotARestoreTarget(const QString& relative, const QString& siteCode);

// Why `moves` cannot be a restore's of the site: a target that is not one of its files, or one named
// twice; empty when they can.
QString RestoreTargetsProblem(const QString& programFolder, const QString& siteCode,
                              const std::vector<RestoreMove>& moves);

struct RestoreList {
  QString file;          // the list
  QString keptFolder;    // its folder, with the files as they were before the restore
  QString backupFolder;  // as the restore named it; for the operator only
  bool copied = false;   // written once every copy and kept file was on the disk
  std::vector<RestoreMove> moves;
};

// Writes the list of `moves` into `keptFolder`; `copied`: every copy and kept file is made and on the
// disk, and the list holds the sum of each copy. False when the list is not on the disk.
bool WriteRestoreMoves(const QString& programFolder, const QString& keptFolder, const QString& backupFolder,
                       const std::vector<RestoreMove>& moves, bool copied);

// The list in `keptFolder`, its names made anew from its targets; or why it cannot be taken: it cannot
// be read, it names anything but the site's own files (each once, spelt as the server opens them) and
// the names made from them, it does not say whether its copies were whole (true or false, or the
// earlier version's identities of its copies), or it says they were not made yet names what only they
// leave (a kept file, a copy's sum).
std::variant<RestoreList, QString> ReadRestoreMoves(const QString& programFolder, const QString& keptFolder,
                                                    const QString& siteCode);

// Once the moves are on the disk: the list goes, and its removal is on the disk too.
void RemoveRestoreMoves(const QString& keptFolder);

// The pre-restore folders of the program folder that hold a list, in the order their restores began (as
// each named its folder): restores still to settle.
QStringList RestoreListsLeft(const QString& programFolder);
// A list cut while it was written goes; the one before it, if any, stands.
void RemoveCutListWrites(const QString& programFolder);

}  // namespace si::tools
