#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include "tools/file_sum.h"

namespace si::tools {

// The file steps of a backup and a restore, replaceable so that a test can make one of them fail or end
// the process there.
struct FileSteps {
  // Copies `from` to `to` (replacing it) and syncs it to the disk; the sum of the bytes copied, nullopt
  // when the copy failed.
  std::function<std::optional<FileSum>(const QString& from, const QString& to)> copy;
  // Renames `from` over `to` in one step.
  std::function<bool(const QString& from, const QString& to)> replace;
  // Makes `to` a second name of `from` (a link, else a copy).
  std::function<bool(const QString& from, const QString& to)> keep;
  // Removes the name `path`; true when it is gone.
  std::function<bool(const QString& path)> remove;
};
FileSteps SystemFileSteps();

// Puts the names made, renamed or removed in `folder` on the disk.
bool SyncFolder(const QString& folder);

// Writes `bytes` to `path` whole or not at all: its part (PartOf) synced and renamed over it, the folder
// synced.
bool WriteSynced(const QString& path, const QByteArray& bytes);
// The name a synced write of `path` is made under; one left on the disk is a write that was cut.
QString PartOf(const QString& path);

}  // namespace si::tools
