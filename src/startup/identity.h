#pragma once

#include <QString>

#include "startup/process_values.h"

namespace si::platform {
class Prompter;
}

namespace si::startup {

// The longest station identity: log numbers carry the name in 7 characters.
inline constexpr int kMaxComputerNameLength = 7;

// The VersionField every frame body starts with: the trimmed SiteCode, then "major.minor.revision",
// cut or blank-padded to exactly 20 characters.
QString MakeVersionField(const QString& siteCode, const QString& versionText);

// The critical message of a computer name that is too long; the count is of the name as read, blanks
// included.
QString ComputerNameMessage(const QString& computerName);

// Ends the program with ComputerNameMessage when the name without surrounding blanks is longer than 7
// characters.
void CheckComputerName(const QString& computerName, platform::Prompter& prompter);

}  // namespace si::startup
