#pragma once

#include <QString>
#include <QStringList>

namespace si::platform {
class SettingsStore;
}

// The auto-start setting: the two registry entries the window shows and writes, and, so that the setting
// takes effect on Linux, an XDG autostart entry that starts the program with the desktop session.
namespace si::startup {

enum class AutoStartOption { HighestPriority = 0, RegularPriority = 1, None = 2 };

struct AutoStartEntries {
  QString highestPriority;  // "QOVModule" under RunServices, as read when the window opened
  QString regularPriority;  // "QOVSI" under Run
  AutoStartOption selected = AutoStartOption::HighestPriority;
};

class AutoStart {
 public:
  // program: the program's full file name; programFolder: where it serves from; autostartFolder: the
  // XDG autostart folder ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart); startOptions:
  // further command-line options the session start needs to come up as this server (--station ...).
  AutoStart(platform::SettingsStore& registry, QString program, QString programFolder,
            QString autostartFolder, QStringList startOptions = {});

  // The default XDG autostart folder of this user.
  static QString DefaultAutostartFolder();

  // ShowAutoStartEntries: reads both entries and pre-selects an option (regular when it holds anything
  // but blanks, else highest).
  AutoStartEntries Show();
  // Writes both entries for the option (after the operator's confirmation), then writes or removes the
  // XDG entry so that the program starts with the session exactly when one of them names it.
  void Save(AutoStartOption option);

  // One entry per program folder, so two servers of one user keep their own.
  QString desktopFile() const;

 private:
  void SyncDesktopEntry();

  platform::SettingsStore& registry_;
  QString program_;
  QString programFolder_;
  QString autostartFolder_;
  QStringList startOptions_;
  QString keptHighest_;
};

}  // namespace si::startup
