/*
 * Checks the import file the user named and returns the prompt to show: none for a blank name, a
 * warning about an invalid format when a normal file of that name is in the program folder,
 * otherwise a not-found notice. The file's content is never read.
 */
#include "tools/consolidation.h"

#include <QDir>

namespace si::tools {

std::optional<platform::Prompt> CheckImportFile(const QString& programFolder, const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // Normal files only: folders, hidden files and names in other folders do not count.
  const bool found =
      !trimmed.contains(QLatin1Char('/')) && !QDir(programFolder).entryList({trimmed}, QDir::Files).isEmpty();
  if (found) {
    return platform::Prompt{QStringLiteral("Your data file is found. But contained Invalid format.\r\n\r\n"
                                           "Unable to import this file. Please prepare for a good one."),
                            {},
                            platform::Icon::Warning,
                            platform::Button::Ok,
                            platform::Button::Ok};
  }
  // A name holding a slash also gets this notice.
  return platform::Prompt{QStringLiteral("Unable to find ") + trimmed,
                          {},
                          platform::Icon::Information,
                          platform::Button::Ok,
                          platform::Button::Ok};
}

}  // namespace si::tools
