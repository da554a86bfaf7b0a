#pragma once

#include <QString>

#include "dao/result.h"

namespace dao::internal {

// Renames `from` to `to` only when `to` does not exist (FileExists otherwise); atomic where the file
// system supports RENAME_NOREPLACE, else by link and unlink.
Status renameNoReplace(const QString& from, const QString& to);
// Flushes a file's data, resp. a folder's entries, to the disk.
bool syncFile(const QString& path);
bool syncFolder(const QString& folder);
// A fresh name beside `path` for a file being built: ".<name>.<random>.tmp".
QString temporarySibling(const QString& path);

}  // namespace dao::internal
