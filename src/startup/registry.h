#pragma once

#include <QString>

namespace si::platform {
class SettingsStore;
}

// The registry operations of the server over the settings store (an INI file in the program folder),
// with the registry's key paths and value names unchanged.
namespace si::startup {

enum class RegistryRoot { CurrentUser, LocalMachine };

// The value kinds of WriteRegistryValue.
enum RegistryKind : int { kRegText = 1, kRegBinary = 3, kRegNumber = 4 };

inline const QString kRunServicesKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\RunServices");
inline const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
inline const QString kHighestPriorityValue = QStringLiteral("QOVModule");
inline const QString kRegularPriorityValue = QStringLiteral("QOVSI");

// Reads the value into output; a missing key or value leaves output as it was. A text stored with its
// terminating NUL reads without it.
void ReadRegistryString(const platform::SettingsStore& store, RegistryRoot root, const QString& subKey,
                        const QString& valueName, QString& output);

// Writes data as kind (text, binary: the text itself; number: the data as a 32-bit integer). Any other
// kind writes nothing. On failure data is emptied and the result is false.
bool WriteRegistryValue(platform::SettingsStore& store, RegistryRoot root, const QString& subKey, int kind,
                        const QString& valueName, QString& data);

}  // namespace si::startup
