#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "dao/database.h"
#include "dao/result.h"
#include "database/password_state.h"
#include "database/workspace_pool.h"

namespace dao {
class Engine;
}
namespace si::platform {
class Prompter;
class SystemLibrary;
}  // namespace si::platform

namespace si::database {

// The system library's format probe over the database layer: the format code of a file, reported as
// the current format code for files this engine wrote, "" when the file cannot be read.
std::function<QString(const QString&)> MakeFormatProbe(dao::Engine& engine);

// The fatal message of an opener whose file is keyed with another password.
QString PasswordMismatchText();

// A database file of the server: App.Path [\folder] \stem "." SiteCode.
struct DataFile {
  QString folder;  // "" for the program folder itself, else "SvrSI", "Support", ...
  QString stem;    // "MainSI", "SvrSumSI", "SvTrnSI2026", ...
  FileMode mode = FileMode::Shared;
  bool makeFolder = false;  // the folder step of the opener (MakeDataFolder before the open)
};

// A database file of a sibling server of the suite (the inventory server, the GL server): outside the
// program folder, keyed by that server.
struct SiblingFile {
  QString path;                      // absolute; "\\" separates folders, names match in any letter case
  QString password;                  // the sibling's own password for the file (unused when localKey)
  bool localKey = false;             // keyed with the suite's local password, as the guard hands it out
  QString workspace;                 // empty: the engine's default workspace
  int* workspacePosition = nullptr;  // receives the workspace's pool position
};

// The folder of a sibling server as a registry value names its program file: the text before the last
// "\\" or "/" (a trailing NUL dropped); "" when the value holds no separator.
QString SiblingServerFolder(const QString& registryValue);

// The login of a sibling server: AutoLoginPassword (trimmed) of the first ComputerSetup row of its
// local settings file, which is keyed with the suite's local password and opened read-only. nullopt when
// the table has no row; an error when the file or the table does not open or the field does not read.
class OpenProtocol;
dao::Result<std::optional<QString>> ReadSiblingLogin(OpenProtocol& protocol, const QString& localSettingsPath);

// Where and how an opener opens its file.
struct OpenOptions {
  QString workspace;           // empty: the engine's default workspace
  bool createIfMissing = true;  // false for readers that must never create a file
  bool readOnly = false;
  int* workspacePosition = nullptr;  // receives the workspace's pool position (the family's index)
};

// The open protocol every opener follows: folder, path, creation when missing, workspace look-up,
// data-file guard, open, guard again. It never yields, so one open runs whole before the next.
// The file kind, folder and password are arguments of each open; nothing is inherited from the
// previous open.
class OpenProtocol {
 public:
  OpenProtocol(dao::Engine& engine, platform::SystemLibrary& systemLibrary, platform::Prompter& prompter,
               PasswordState& passwords, QString programFolder, QString siteCode);

  QString programFolder() const { return programFolder_; }
  // The installation code as handed out (untrimmed) and as file and table names use it (trimmed).
  QString siteCode() const { return siteCode_; }
  QString siteSuffix() const { return siteCode_.trimmed(); }
  PasswordState& passwords() { return passwords_; }
  WorkspacePool& pool() { return pool_; }
  dao::Engine& engine() { return engine_; }
  platform::Prompter& prompter() { return prompter_; }

  // Full path of a data file (the SiteCode extension trimmed).
  QString PathOf(const DataFile& file) const;

  // Creates the file with the creation password of its mode when it is missing. An existing file is
  // left untouched; nothing is reported (the open that follows decides).
  void CreateDatabaseIfMissing(const QString& path, FileMode mode);

  // The system-library exchange before an open: hands over the hidden-mode state and the password
  // pieces, takes back the pieces to use and the file's format code, and re-keys a shared file of the
  // previous password generation. The system library's open has run even when it fails, so
  // EndDataFileGuard follows either way.
  dao::Status BeginDataFileGuard(const QString& path, FileMode mode);
  // The exchange after an open.
  void EndDataFileGuard(const QString& path, FileMode mode);
  // Re-keys a shared file still keyed with the old shared password to the shared creation password.
  // Gives up silently when neither password opens it or it is open elsewhere.
  dao::Status RekeyDatabase(const QString& path);

  // The whole protocol; the database or the error of the guard or the open.
  dao::Result<dao::Database> Open(const DataFile& file, const OpenOptions& options = {});

  // A sibling server's file, read-only: never created, never re-keyed, and a wrong password is an
  // ordinary failure (the file is not ours to be fatal about). The system-library exchange runs around
  // it as for a file keyed with the local password, the kind the guard leaves as it is. A missing file
  // gives FileNotFound.
  dao::Result<dao::Database> OpenSiblingFile(const SiblingFile& file);

  // Shows the fatal message and ends the process (the prompter runs the shutdown hook first).
  [[noreturn]] void EndOnDatabasePasswordMismatch();

  // Compacts App.Path\folder\file (file carries its extension) through a "$$$" copy written beside it
  // and renamed over it, so a failure at any step leaves the original file as it was.
  dao::Status CompactDatabaseFile(const QString& folder, const QString& file, FileMode mode);

 private:
  dao::Status CompactThroughCopy(const QString& path, const QString& copy, const QString& password);

  dao::Engine& engine_;
  platform::SystemLibrary& systemLibrary_;
  platform::Prompter& prompter_;
  PasswordState& passwords_;
  QString programFolder_;
  QString siteCode_;
  WorkspacePool pool_;
};

}  // namespace si::database
