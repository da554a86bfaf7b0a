#pragma once

#include <QString>

#include "dao/database.h"

namespace si::database {
class OpenProtocol;
}
namespace si::platform {
class SettingsStore;
}

// The GL server's files that the audit reads directly from that server's folder. They belong to the
// GL server: opened read-only with its passwords, never created and never re-keyed.
//
// The folder is the registry value "ServerGLLocation" (HKEY_LOCAL_MACHINE "Software\QOV Software", the
// GL server's program file) up to its last "\" or "/". In it:
//   MainlocalGLSV.<Site>          local settings, keyed with the suite's local password; the login is
//                                 AutoLoginPassword (trimmed) of ComputerSetup's first row
//   SvrGL/SvrSumGL.<Site>         summary: COAMappingFile<Site>, COAMasterFile<Site>; keyed with
//                                 login + piece + login
//   SvrGL/SvTrnGL<yyyy>.<Site>    yearly history: SecondDetailsOfGL<yyyy><mm><Site>, one journal table
//                                 per GL month; keyed with the suite's local password
// The 3-character piece is configured to match the GL server's installation: [Server] GLPasswordPiece in
// the settings file, a built-in piece when missing.
namespace si::gl {

inline const QString kGLLocationRoot = QStringLiteral("HKEY_LOCAL_MACHINE");
inline const QString kGLLocationKey = QStringLiteral("Software\\QOV Software");
inline const QString kGLLocationValue = QStringLiteral("ServerGLLocation");
inline const QString kGLPieceSection = QStringLiteral("Server");
inline const QString kGLPieceValue = QStringLiteral("GLPasswordPiece");
inline constexpr int kGLPieceLength = 3;

// The workspaces the audit opens the GL summary and history files in.
inline const QString kGLSummaryWorkspace = QStringLiteral("DatabaseCurrent");
inline const QString kGLHistoryWorkspace = QStringLiteral("DatabaseHistory");

// Paths of the three files in a GL folder; `site` is the SiteCode as file names carry it (trimmed).
struct GLFilePaths {
  QString folder;
  QString site;
  QString localSettings() const;
  QString summary() const;
  QString history(const QString& year) const;
};

QString MappingTable(const QString& site);
QString ChartTable(const QString& site);
// The journal of one GL month: the year (4) and month (2) as entered.
QString JournalTable(const QString& year, const QString& month, const QString& site);

// The middle piece of the summary password as configured, or the built-in one.
QString GLPasswordPiece(const platform::SettingsStore& settings);
QString GLSharedPassword(const QString& login, const QString& piece);

// Why the GL files did not open.
enum class GLOpenFailure {
  None,
  NoFolder,            // "ServerGLLocation" missing or naming no folder
  MissingFiles,        // the summary or the local settings file does not exist
  NoLoginRow,          // ComputerSetup of the local settings holds no row
  SettingsUnreadable,  // the local settings file or its ComputerSetup does not open
  BadPiece,            // the configured piece is not 3 characters
  SummaryRefused,      // the summary file does not open (a wrong password, ...)
  HistoryRefused,      // the yearly history file is missing or does not open
};

// The failures that end the run with the beeps alone (the GL server is not installed here); every
// other one is told in a message.
bool EndsWithBeeps(GLOpenFailure failure);
// The message of a failure told to the operator; `detail` is the database layer's description.
QString GLOpenFailureText(GLOpenFailure failure, const QString& detail);

struct GLServerFiles {
  GLOpenFailure failure = GLOpenFailure::None;
  QString detail;
  dao::Database summary;
  dao::Database history;
  bool ok() const { return failure == GLOpenFailure::None; }
  void close() {
    history.close();
    summary.close();
  }
};

// Opens the GL summary and the history file of `year` in that order, after reading the login from the
// local settings file (opened and closed again). Each open runs the data-file guard as for a file keyed
// with the local password, so the guard never re-keys these files whatever the previous opener left.
GLServerFiles OpenGLServerFiles(database::OpenProtocol& protocol, const platform::SettingsStore& settings,
                                const QString& year);

}  // namespace si::gl
