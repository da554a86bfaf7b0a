/*
 * Finds and opens the GL server's summary and yearly history files for the audit.
 * OpenGLServerFiles takes the folder from the settings store and the site from the protocol,
 * checks that the files exist and reads the login from the local settings. It then builds the
 * summary password from the login and the configured piece, and opens the summary first and the
 * history second. Each failure goes through Failed, which logs the message and returns a
 * GLServerFiles that carries only the kind of failure and the database layer's detail. Callers
 * test ok() and use GLOpenFailureText or EndsWithBeeps to decide what the operator sees.
 */
#include "gl/gl_server_files.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include "database/open_protocol.h"
#include "platform/file_names.h"
#include "platform/settings_store.h"
#include "platform/system_library.h"

namespace si::gl {

namespace {

Q_LOGGING_CATEGORY(lcGLFiles, "si.gl.files")

bool Exists(const QString& path) {
  return QFileInfo::exists(platform::ResolvePath(path));
}

GLServerFiles Failed(GLOpenFailure failure, const QString& detail = {}) {
  GLServerFiles files;
  files.failure = failure;
  files.detail = detail;
  // Every failure is logged here, including the ones that later end with the beeps alone.
  qCWarning(lcGLFiles).noquote() << "GL files do not open:" << GLOpenFailureText(failure, detail);
  return files;
}

}  // namespace

QString GLFilePaths::localSettings() const {
  return folder + QStringLiteral("/MainlocalGLSV.") + site;
}

QString GLFilePaths::summary() const {
  return folder + QStringLiteral("/SvrGL/SvrSumGL.") + site;
}

// Folder "F", year "Y" and site "S" give "F/SvrGL/SvTrnGLY.S".
QString GLFilePaths::history(const QString& year) const {
  return folder + QStringLiteral("/SvrGL/SvTrnGL") + year + QLatin1Char('.') + site;
}

QString MappingTable(const QString& site) {
  return QStringLiteral("COAMappingFile") + site;
}

QString ChartTable(const QString& site) {
  return QStringLiteral("COAMasterFile") + site;
}

QString JournalTable(const QString& year, const QString& month, const QString& site) {
  return QStringLiteral("SecondDetailsOfGL") + year + month + site;
}

QString GLPasswordPiece(const platform::SettingsStore& settings) {
  const QString configured = settings.readString(kGLPieceSection, QString(), kGLPieceValue);
  // Only an empty value falls back to the built-in piece; a configured piece of the wrong length
  // is kept here and rejected later with BadPiece.
  return configured.isEmpty() ? platform::PasswordPieces::Build().creationMidPiece : configured;
}

QString GLSharedPassword(const QString& login, const QString& piece) {
  // Login "ab" and piece "xyz" give "abxyzab".
  return login + piece + login;
}

bool EndsWithBeeps(GLOpenFailure failure) {
  // Only these two failures are taken to mean that the GL server is not installed here.
  return failure == GLOpenFailure::MissingFiles || failure == GLOpenFailure::NoLoginRow;
}

QString GLOpenFailureText(GLOpenFailure failure, const QString& detail) {
  QString text;
  switch (failure) {
    case GLOpenFailure::None:
      return {};
    case GLOpenFailure::NoFolder:
      text = QStringLiteral("The General Ledger server's folder is unknown. Please check 'ServerGLLocation'.");
      break;
    case GLOpenFailure::MissingFiles:
      text = QStringLiteral("The General Ledger server's files are not found.");
      break;
    case GLOpenFailure::NoLoginRow:
      text = QStringLiteral("The General Ledger server's settings hold no login.");
      break;
    case GLOpenFailure::SettingsUnreadable:
      text = QStringLiteral("The General Ledger server's settings cannot be read.");
      break;
    case GLOpenFailure::BadPiece:
      text = QStringLiteral("The configured 'GLPasswordPiece' must be 3 characters.");
      break;
    case GLOpenFailure::SummaryRefused:
      text = QStringLiteral("The General Ledger summary database cannot be opened (wrong password ?).");
      break;
    case GLOpenFailure::HistoryRefused:
      text = QStringLiteral("The General Ledger history database of this year cannot be opened.");
      break;
  }
  // When a detail is given, it follows the message after a blank line.
  return detail.isEmpty() ? text : text + QStringLiteral("\r\n\r\n") + detail;
}

GLServerFiles OpenGLServerFiles(database::OpenProtocol& protocol, const platform::SettingsStore& settings,
                                const QString& year) {
  GLFilePaths paths;
  paths.folder =
      database::SiblingServerFolder(settings.readString(kGLLocationRoot, kGLLocationKey, kGLLocationValue));
  paths.site = protocol.siteSuffix();
  // The cheap checks come first, so nothing is opened when the folder or a file is missing.
  if (paths.folder.isEmpty()) return Failed(GLOpenFailure::NoFolder);
  // The history file is not checked here; if it is missing, that shows up later as HistoryRefused.
  if (!Exists(paths.summary()) || !Exists(paths.localSettings())) return Failed(GLOpenFailure::MissingFiles);

  auto login = database::ReadSiblingLogin(protocol, paths.localSettings());
  if (!login.ok()) return Failed(GLOpenFailure::SettingsUnreadable, login.error().description);
  // The result holds an optional: an error means the file or its table did not open, and an empty
  // optional means ComputerSetup holds no row.
  if (!login->has_value()) return Failed(GLOpenFailure::NoLoginRow);
  const QString piece = GLPasswordPiece(settings);
  if (piece.size() != kGLPieceLength) return Failed(GLOpenFailure::BadPiece);

  GLServerFiles files;
  database::SiblingFile summary;
  summary.path = paths.summary();
  // The double dereference unwraps both the result and the optional, which the checks above have
  // shown to be filled.
  summary.password = GLSharedPassword(**login, piece);
  summary.workspace = kGLSummaryWorkspace;
  auto summaryDb = protocol.OpenSiblingFile(summary);
  if (!summaryDb.ok()) return Failed(GLOpenFailure::SummaryRefused, summaryDb.error().description);
  files.summary = *summaryDb;

  database::SiblingFile history;
  history.path = paths.history(year);
  // The history file is keyed with the suite's local password, so no password is set here.
  history.localKey = true;
  history.workspace = kGLHistoryWorkspace;
  auto historyDb = protocol.OpenSiblingFile(history);
  if (!historyDb.ok()) {
    // The summary that is already open is closed again, so the failed result holds no open file.
    files.close();
    return Failed(GLOpenFailure::HistoryRefused, historyDb.error().description);
  }
  files.history = *historyDb;
  return files;
}

}  // namespace si::gl
