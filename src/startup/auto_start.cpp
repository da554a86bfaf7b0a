/*
 * Reads and writes the two auto-start registry values through the SettingsStore and mirrors them
 * into an XDG desktop entry. Show reads both values and keeps the RunServices value in
 * keptHighest_. Save consults that kept value to decide whether to clear the RunServices entry, so
 * Show is expected to run before Save. After its writes, Save calls SyncDesktopEntry, which reads
 * both values back and writes or removes the file that desktopFile names.
 */
#include "startup/auto_start.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include "startup/log.h"
#include "startup/registry.h"

namespace si::startup {

namespace {

// Quotes an argument of the desktop entry's Exec key: in double quotes, with the double quote, the
// backtick, the dollar sign and the backslash escaped by a backslash (the XDG rules).
QString ExecArgument(const QString& argument) {
  // For example, the argument a"b$c becomes "a\"b\$c".
  QString quoted;
  for (const QChar c : argument) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    quoted += c;
  }
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

AutoStart::AutoStart(platform::SettingsStore& registry, QString program, QString programFolder,
                     QString autostartFolder, QStringList startOptions)
    : registry_(registry),
      program_(std::move(program)),
      programFolder_(std::move(programFolder)),
      autostartFolder_(std::move(autostartFolder)),
      startOptions_(std::move(startOptions)) {}

QString AutoStart::DefaultAutostartFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("autostart"));
}

QString AutoStart::desktopFile() const {
  // The key is the SHA-1 hex digest of the cleaned folder path, cut to its first 12 characters;
  // cleanPath makes "/srv/si/" and "/srv/si" map to the same file.
  const QByteArray folderKey =
      QCryptographicHash::hash(QDir::cleanPath(programFolder_).toUtf8(), QCryptographicHash::Sha1).toHex();
  return QDir(autostartFolder_).filePath(QStringLiteral("si-server-") + QLatin1String(folderKey.left(12)) +
                                         QStringLiteral(".desktop"));
}

AutoStartEntries AutoStart::Show() {
  AutoStartEntries entries;
  // Kept for Save, which clears the RunServices entry only when this value named this program.
  keptHighest_.clear();
  ReadRegistryString(registry_, RegistryRoot::LocalMachine, kRunServicesKey, kHighestPriorityValue,
                     keptHighest_);
  entries.highestPriority = keptHighest_;
  QString regular;
  ReadRegistryString(registry_, RegistryRoot::LocalMachine, kRunKey, kRegularPriorityValue, regular);
  // A value of blanks only counts as unset, leaving selected at its default of HighestPriority.
  if (!regular.trimmed().isEmpty()) {
    entries.selected = AutoStartOption::RegularPriority;
    entries.regularPriority = regular;
  }
  return entries;
}

void AutoStart::Save(AutoStartOption option) {
  // A failed write of the program's name empties it for the writes after it, as the registry call does.
  QString program = program_;
  QString empty;
  // The write result is ignored here; SyncDesktopEntry reads both values back, so the desktop
  // entry follows what the registry actually holds.
  auto write = [this](const QString& key, const QString& value, QString& data) {
    (void)WriteRegistryValue(registry_, RegistryRoot::LocalMachine, key, kRegText, value, data);
  };
  switch (option) {
    case AutoStartOption::HighestPriority:
      write(kRunServicesKey, kHighestPriorityValue, program);
      write(kRunKey, kRegularPriorityValue, empty);
      break;
    case AutoStartOption::RegularPriority:
      write(kRunKey, kRegularPriorityValue, program);
      // A RunServices entry naming another program, as seen by Show, is left alone.
      if (keptHighest_ == program_) write(kRunServicesKey, kHighestPriorityValue, empty);
      break;
    case AutoStartOption::None:
      if (keptHighest_ == program_) write(kRunServicesKey, kHighestPriorityValue, empty);
      write(kRunKey, kRegularPriorityValue, empty);
      break;
  }
  SyncDesktopEntry();
}

void AutoStart::SyncDesktopEntry() {
  QString highest;
  QString regular;
  ReadRegistryString(registry_, RegistryRoot::LocalMachine, kRunServicesKey, kHighestPriorityValue, highest);
  ReadRegistryString(registry_, RegistryRoot::LocalMachine, kRunKey, kRegularPriorityValue, regular);
  // The match is an exact, case-sensitive comparison with the full program file name.
  const bool wanted = highest == program_ || regular == program_;
  const QString file = desktopFile();
  if (!wanted) {
    // A file that is already absent is not a failure.
    if (QFile::exists(file) && !QFile::remove(file)) qCWarning(lcStartup) << "cannot remove" << file;
    return;
  }
  if (!QDir().mkpath(autostartFolder_)) {
    qCWarning(lcStartup) << "cannot make" << autostartFolder_;
    return;
  }
  // QSaveFile writes to a temporary file and replaces the target only on commit, so an interrupted
  // write leaves the previous entry in place.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    qCWarning(lcStartup) << "cannot write" << file;
    return;
  }
  // Yields, for example, "/opt/si/server" --program-folder "/srv/si" followed by each start
  // option, each argument quoted.
  QString exec = ExecArgument(program_) + QStringLiteral(" --program-folder ") + ExecArgument(programFolder_);
  for (const QString& option : startOptions_) exec += QLatin1Char(' ') + ExecArgument(option);
  const QString entry =
      QStringLiteral("[Desktop Entry]\nType=Application\nName=Sales-invoice server\nExec=") + exec +
      QStringLiteral("\nPath=") + programFolder_ +
      QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  out.write(entry.toUtf8());
  if (!out.commit()) qCWarning(lcStartup) << "cannot write" << file;
}

}  // namespace si::startup
