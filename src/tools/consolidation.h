#pragma once

#include <QString>

#include <optional>

#include "platform/prompter.h"

// The consolidation window's one check: whether a normal file of that name (wildcards allowed) lies in
// the program folder. It imports nothing either way.
namespace si::tools {

// The message to show; nullopt for a name of blanks only (the focus stays in the box).
std::optional<platform::Prompt> CheckImportFile(const QString& programFolder, const QString& name);

}  // namespace si::tools
