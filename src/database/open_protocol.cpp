/*
 * Implements the path by which server files and sibling servers' files are opened, created,
 * re-keyed and compacted. Each operation resolves a path, creates the file when that is asked for,
 * picks a workspace from the pool, and then brackets the engine call between BeginDataFileGuard
 * and EndDataFileGuard. The guards exchange password pieces with the system library through its
 * public fields. PasswordState is held by reference, so pieces taken back by one guard are the
 * ones the next open uses. Free helpers supply the format probe, the sibling folder parsing, the
 * sibling login read and the mismatch message.
 */
#include "database/open_protocol.h"

#include <QFile>

#include <algorithm>
#include <exception>

#include "dao/engine.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/workspace.h"
#include "platform/data_folder.h"
#include "platform/file_names.h"
#include "platform/prompter.h"
#include "platform/system_library.h"
#include "text/fixed_width.h"

namespace si::database {

namespace {
// Every file this protocol creates receives this same locale string as createDatabase's second
// argument.
const QString kLocale = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");
// A re-key succeeds in one pass; the second pass only confirms the new password opens the file.
constexpr int kRekeyPasses = 2;
}  // namespace

// The probe captures engine by reference, so it must not outlive the engine. An unreadable file
// gives "", the engine's current format gives the platform's current format code, and any other
// format is passed on as the engine reports it.
std::function<QString(const QString&)> MakeFormatProbe(dao::Engine& engine) {
  return [&engine](const QString& path) {
    const auto format = engine.probeFormat(path);
    if (!format.ok()) return QString();
    return *format == dao::Engine::currentFormat() ? platform::CurrentFormatCode() : *format;
  };
}

// Example: "C:\Inv\Inv.exe" followed by a NUL loses the NUL and is cut at the last backslash,
// giving "C:\Inv". A value of "Inv.exe" gives "". With mixed separators, std::max picks whichever
// comes later, so "C:\a/b.exe" gives "C:\a".
QString SiblingServerFolder(const QString& registryValue) {
  QString value = registryValue;
  if (value.endsWith(QChar(u'\0'))) value.chop(1);
  const qsizetype cut = std::max(value.lastIndexOf(QLatin1Char('\\')), value.lastIndexOf(QLatin1Char('/')));
  return cut < 0 ? QString() : value.left(cut);
}

// The settings file goes through OpenSiblingFile with localKey set, so it opens read-only with the
// local password the guard hands back.
dao::Result<std::optional<QString>> ReadSiblingLogin(OpenProtocol& protocol, const QString& localSettingsPath) {
  SiblingFile local;
  local.path = localSettingsPath;
  local.localKey = true;
  auto settingsDb = protocol.OpenSiblingFile(local);
  if (!settingsDb.ok()) return settingsDb.error();
  // firstRow limits the query to one row, so only the first ComputerSetup row is ever read.
  auto setup = settingsDb->openRecordset(dao::Query(QStringLiteral("ComputerSetup")).firstRow(),
                                         dao::RecordsetType::Snapshot);
  if (!setup.ok()) {
    settingsDb->close();
    return setup.error();
  }
  // An empty table is not an error. It gives an empty optional, which is distinct from a row whose
  // login is an empty string.
  if (setup->eof()) {
    settingsDb->close();
    return std::optional<QString>();
  }
  auto login = setup->value(QStringLiteral("AutoLoginPassword"));
  // The field is read before the recordset and database close. Both are closed before the read's
  // status is checked, so a failing field still releases the file.
  setup->close();
  settingsDb->close();
  if (!login.ok()) return login.error();
  return std::optional<QString>(text::Trim(login->toTextOr(QString())));
}

QString PasswordMismatchText() {
  return QStringLiteral(
      "You have created a new setting, but different password encountered due to your existing-database. "
      "Please delete 'MainSI'  and 'MainLocalSI' file to re-setting and continue.");
}

// pool_ is built over the same engine, so pool positions refer to that engine's workspaces.
OpenProtocol::OpenProtocol(dao::Engine& engine, platform::SystemLibrary& systemLibrary,
                           platform::Prompter& prompter, PasswordState& passwords, QString programFolder,
                           QString siteCode)
    : engine_(engine),
      systemLibrary_(systemLibrary),
      prompter_(prompter),
      passwords_(passwords),
      programFolder_(std::move(programFolder)),
      siteCode_(std::move(siteCode)),
      pool_(engine) {}

// Example: folder "SvrSI", stem "SvrSumSI" and SiteCode " 01 " give "SvrSI/SvrSumSI.01" under the
// program folder. An empty folder gives "SvrSumSI.01".
QString OpenProtocol::PathOf(const DataFile& file) const {
  QString relative = file.folder.isEmpty() ? QString() : file.folder + QLatin1Char('/');
  relative += file.stem + QLatin1Char('.') + siteSuffix();
  return platform::ResolveUnder(programFolder_, relative);
}

void OpenProtocol::CreateDatabaseIfMissing(const QString& path, FileMode mode) {
  // Existence is checked on the resolved path, while createDatabase receives the path as given.
  if (QFile::exists(platform::ResolvePath(path))) return;
  auto created = engine_.defaultWorkspace().createDatabase(path, kLocale, passwords_.creationPassword(mode));
  // A failure (a missing folder, a file made meanwhile) leaves no file; the open that follows reports it.
  if (created.ok()) created->close();
}

dao::Status OpenProtocol::BeginDataFileGuard(const QString& path, FileMode mode) {
  platform::SystemLibrary& lib = systemLibrary_;
  // The stealth fields, localPasswordDao350 and localPasswordDao360 are only handed over.
  // midFilePasswordOld, midFilePassword, localPassword and dao36Code are also copied back after
  // OpenQOVData.
  lib.StealthKey = passwords_.stealthKey;
  lib.StealthOpenDataBase = passwords_.stealthOpenDataBase;
  lib.LocalPassword = passwords_.localPassword;
  lib.LocalPasswordDao350 = passwords_.localPasswordDao350;
  lib.LocalPasswordDao360 = passwords_.localPasswordDao360;
  lib.MidFilePassword = passwords_.midFilePassword;
  lib.MidFilePasswordOld = passwords_.midFilePasswordOld;
  lib.DAO36Code = passwords_.dao36Code;
  qint16 fileMode = static_cast<qint16>(mode);
  lib.OpenQOVData(path, fileMode);
  passwords_.midFilePasswordOld = lib.MidFilePasswordOld;
  passwords_.midFilePassword = lib.MidFilePassword;
  passwords_.localPassword = lib.LocalPassword;
  passwords_.dao36Code = lib.DAO36Code;
  // The Local test reads fileMode after OpenQOVData has taken it. Local files are never re-keyed,
  // and every other mode goes through RekeyDatabase.
  if (fileMode == static_cast<qint16>(FileMode::Local)) return {};
  return RekeyDatabase(path);
}

// Only the stealth fields are refreshed before the close. The password pieces set by the begin
// guard stay in the library.
void OpenProtocol::EndDataFileGuard(const QString& path, FileMode mode) {
  systemLibrary_.StealthKey = passwords_.stealthKey;
  systemLibrary_.StealthOpenDataBase = passwords_.stealthOpenDataBase;
  qint16 fileMode = static_cast<qint16>(mode);
  systemLibrary_.CloseQOVData(path, fileMode);
}

dao::Status OpenProtocol::RekeyDatabase(const QString& path) {
  dao::Workspace& workspace = engine_.defaultWorkspace();
  // Example: in pass 0 the shared creation password fails, the old password opens the file
  // exclusively and newPassword re-keys it. In pass 1 the new password opens the file and the
  // method returns success. If the first open already succeeds, nothing changes.
  for (int pass = 0; pass < kRekeyPasses; ++pass) {
    auto current = workspace.openDatabase(path, dao::OpenMode::Shared, passwords_.sharedCreationPassword());
    if (current.ok()) {
      current->close();
      return {};
    }
    auto old = workspace.openDatabase(path, dao::OpenMode::Exclusive, passwords_.oldSharedPassword());
    // This also covers a file held open elsewhere, which blocks the exclusive open. The method
    // returns success without a change and leaves the open that follows to report the failure.
    if (!old.ok()) return {};
    dao::Status changed = old->newPassword(passwords_.oldSharedPassword(), passwords_.sharedCreationPassword());
    old->close();
    if (!changed.ok()) return changed;
  }
  return {};
}

dao::Result<dao::Database> OpenProtocol::Open(const DataFile& file, const OpenOptions& options) {
  // The folder is made before the path is used, so creation does not run into a missing folder.
  if (file.makeFolder && !file.folder.isEmpty()) platform::MakeDataFolder(programFolder_, file.folder);
  const QString path = PathOf(file);
  if (options.createIfMissing) CreateDatabaseIfMissing(path, file.mode);
  // An empty workspace name means position 1. A named workspace is found or added in the pool, and
  // its position is reported through workspacePosition when that pointer is set.
  const int position = options.workspace.isEmpty() ? 1 : pool_.FindOrCreateWorkspace(options.workspace);
  if (options.workspacePosition != nullptr) *options.workspacePosition = position;
  dao::Workspace& workspace = pool_.at(position);
  // The system library's open and close pair up also when the guard fails after its open.
  if (dao::Status guard = BeginDataFileGuard(path, file.mode); !guard.ok()) {
    EndDataFileGuard(path, file.mode);
    return guard.error();
  }
  // readOnly selects ReadOnly, otherwise Shared; Exclusive is never used here. The password is
  // fetched after the guard because the guard may have replaced the pieces openPassword uses.
  auto opened = workspace.openDatabase(path, options.readOnly ? dao::OpenMode::ReadOnly : dao::OpenMode::Shared,
                                       passwords_.openPassword(file.mode));
  // The end guard runs whether the open succeeded or not, and the open's result is returned
  // unchanged.
  EndDataFileGuard(path, file.mode);
  return opened;
}

dao::Result<dao::Database> OpenProtocol::OpenSiblingFile(const SiblingFile& file) {
  const QString path = platform::ResolvePath(file.path);
  // Sibling files are never created. A missing file fails before any workspace lookup or guard
  // runs.
  if (!QFile::exists(path)) return dao::makeError(dao::ErrorCode::FileNotFound, path);
  const int position = file.workspace.isEmpty() ? 1 : pool_.FindOrCreateWorkspace(file.workspace);
  if (file.workspacePosition != nullptr) *file.workspacePosition = position;
  dao::Workspace& workspace = pool_.at(position);
  // The guard runs in Local mode, so it never re-keys a sibling file.
  if (dao::Status guard = BeginDataFileGuard(path, FileMode::Local); !guard.ok()) {
    EndDataFileGuard(path, FileMode::Local);
    return guard.error();
  }
  // After the guard: it hands back the local password of this generation.
  const QString password = file.localKey ? passwords_.localPassword : file.password;
  auto opened = workspace.openDatabase(path, dao::OpenMode::ReadOnly, password);
  EndDataFileGuard(path, FileMode::Local);
  return opened;
}

void OpenProtocol::EndOnDatabasePasswordMismatch() {
  platform::Prompt prompt;
  prompt.text = PasswordMismatchText();
  prompt.icon = platform::Icon::Critical;
  prompt.buttons = platform::Button::Ok;
  prompt.preselected = platform::Button::Ok;
  prompter_.fatal(prompt);
  std::terminate();  // fatal() never returns; this keeps the promise visible to the compiler
}

// The folder is made and the file created when missing before the guard runs, so an absent file is
// compacted as a freshly created one.
dao::Status OpenProtocol::CompactDatabaseFile(const QString& folder, const QString& file, FileMode mode) {
  platform::MakeDataFolder(programFolder_, folder);
  const QString path = platform::ResolveUnder(programFolder_, folder + QLatin1Char('/') + file);
  CreateDatabaseIfMissing(path, mode);
  if (dao::Status guard = BeginDataFileGuard(path, mode); !guard.ok()) {
    EndDataFileGuard(path, mode);
    return guard;
  }
  // After the guard: it hands back the pieces the file is keyed with.
  const QString password = passwords_.openPassword(mode);
  // Example: folder "SvrSI" and file "SvrSumSI.01" give the copy "SvrSI/$$$SvrSumSI.01" in the
  // same folder as the original.
  const QString copy = platform::ResolveUnder(programFolder_, folder + QStringLiteral("/$$$") + file);
  const dao::Status result = CompactThroughCopy(path, copy, password);
  // The system library's open and close pair up whatever the outcome.
  EndDataFileGuard(path, mode);
  return result;
}

dao::Status OpenProtocol::CompactThroughCopy(const QString& path, const QString& copy, const QString& password) {
  // A copy left by an earlier failed compaction is ours and stale.
  if (QFile::exists(copy) && !QFile::remove(copy)) {
    return dao::makeError(dao::ErrorCode::FileInUse, copy);
  }
  // If compaction or replacement fails, the copy is removed, the removal's outcome is ignored, and
  // the engine's error is returned.
  if (dao::Status compacted = engine_.compactDatabase(path, copy, password); !compacted.ok()) {
    (void)QFile::remove(copy);
    return compacted;
  }
  if (dao::Status replaced = engine_.replaceFile(copy, path); !replaced.ok()) {
    (void)QFile::remove(copy);
    return replaced;
  }
  return {};
}

}  // namespace si::database
