#pragma once

#include <QString>

namespace si::platform {

// Creates programFolder/name when it is missing (an existing folder matched in any letter case
// counts). Failures are not reported: callers open their file next and that open decides.
void MakeDataFolder(const QString& programFolder, const QString& name);

}  // namespace si::platform
