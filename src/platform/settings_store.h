#pragma once

#include <QString>

// The registry of the original platform, kept in an INI file in the program folder. Key paths and
// value names stay as the server uses them ("Software\\QOV Software", "ServerSILocation").
// Layout of the file: the root ("HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER") is the INI section; within
// it each value's key is the key path with its "\\" separators, then "\\" and the value name, e.g.
//   [HKEY_LOCAL_MACHINE]
//   Software\QOV%20Software\ServerSILocation=192.168.1.20
// ("/" in a key path separates like "\\"; empty components are dropped). In a value name, "/", "\\"
// and "%" are percent-encoded; the unnamed default value is "@". Key paths and names match exactly
// (letter case counts).
namespace si::platform {

class SettingsStore {
 public:
  // The file "si-server.ini" in programFolder.
  explicit SettingsStore(const QString& programFolder);

  // An unreadable or missing value reads as fallback.
  QString readString(const QString& root, const QString& keyPath, const QString& valueName,
                     const QString& fallback = QString()) const;
  // False when the store cannot be written; the value then reads as it did before.
  bool writeString(const QString& root, const QString& keyPath, const QString& valueName,
                   const QString& value);
  bool removeValue(const QString& root, const QString& keyPath, const QString& valueName);
  bool contains(const QString& root, const QString& keyPath, const QString& valueName) const;
  QString fileName() const;

 private:
  QString fileName_;
};

}  // namespace si::platform
