#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include "dao/engine.h"
#include "gl/gl_server_files.h"
#include "gl/gl_stand_in.h"

namespace si::platform {
class SettingsStore;
}

namespace si::test {

// The GL server's three files in the folder a test names, in this project's file format and with their
// passwords: MainlocalGLSV.<Site> (the suite's local password) with the login in ComputerSetup,
// SvrGL/SvrSumGL.<Site> (login + piece + login) with the mapping and chart tables, and
// SvrGL/SvTrnGL<yyyy>.<Site> (local password) with journal tables made on demand. After writing, the
// test takes a snapshot and checks at the end that no byte and no file of the folder changed.
class GLFilesWriter {
 public:
  struct Options {
    QString site = QStringLiteral("ABC");
    QString login = QStringLiteral("GLLogin");
    QString piece;  // empty: the built-in piece
    QString year = QStringLiteral("2026");
    bool summaryFile = true;
    bool localFile = true;
    bool historyFile = true;
    bool loginRow = true;
  };

  GLFilesWriter(QString folder, Options options);
  explicit GLFilesWriter(QString folder) : GLFilesWriter(std::move(folder), Options{}) {}

  // The GL server's program file, as "ServerGLLocation" holds it.
  QString programFile(QChar separator = QLatin1Char('\\')) const;
  gl::GLFilePaths paths() const;
  const Options& options() const { return options_; }

  // Stores value as the registry's "ServerGLLocation"; an empty value removes it.
  static void Register(platform::SettingsStore& store, const QString& value);

  void addMapping(const gl::MappingRow& row);
  void addChartAccount(const QString& account, const QString& department);
  // Creates the journal table of the month when missing.
  void createJournal(const QString& month);
  void addJournal(const QString& month, const gl::JournalLine& line);
  void dropJournal(const QString& month);

  // Every file under the folder, byte for byte, as it is now.
  void snapshot();
  // True when the folder holds exactly the files of the snapshot, each unchanged.
  bool unchanged() const;

 private:
  QMap<QString, QByteArray> contents() const;

  QString folder_;
  Options options_;
  dao::Engine engine_;
  QMap<QString, QByteArray> snapshot_;
};

}  // namespace si::test
