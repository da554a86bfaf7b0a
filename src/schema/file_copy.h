#pragma once

#include <QString>

#include <functional>

#include "dao/result.h"

namespace si::database {
class OpenProtocol;
}
namespace si::platform {
class WaitWindow;
}

// Whole-file rewrites: every user table (columns and rows, no index) copied into a fresh file that then
// takes the old file's place. The fresh file is written beside the old one (its name ends in "$") and
// put in its place only once complete, so a failure at any step leaves the old file whole.
namespace si::schema {

// Converts a file stamped with another format: the copy is keyed with newPassword and stamped with the
// current format. A left-over copy is deleted first. The wait window shows "Verifying..." and the
// table's position before each copy. A copy that keeps failing (1001 tries) ends the program with
// "Unable to run QOV(R)-System. Your Database-File is being accessed by someone."
void ConvertDatabaseToCurrentFormat(database::OpenProtocol& protocol, platform::WaitWindow& wait,
                                    const QString& path, const QString& oldPassword,
                                    const QString& newPassword, int fileMode);

// Rebuilds stem + "." + SiteCode in place, keyed as before (local: the local password, else the
// shared-file password); a missing file is created first. Needs every handle on the file closed.
// `fault` (tests) is asked before each step and can fail it.
dao::Status RebuildDatabaseByCopy(database::OpenProtocol& protocol, const QString& stem, bool local,
                                  const std::function<dao::Status(const QString& step)>& fault = {});

// The copy's path: the file's full path with its last character replaced by "$".
QString ConversionTarget(const QString& path);

}  // namespace si::schema
