/*
 * Writes a GL server's local settings, summary and yearly history files into a test's folder, each
 * only when its option asks for it. Helpers then add mapping rows, chart accounts and journal
 * lines. Each helper opens its file in shared mode with the matching password and closes it before
 * returning, so no handle stays open while the code under test runs. contents() reads every file
 * under the folder, and snapshot() and unchanged() compare two such readings.
 */
#include "support/gl_files_writer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/workspace.h"
#include "database/layouts/settings_tables.h"
#include "platform/settings_store.h"
#include "platform/system_library.h"

namespace si::test {

namespace {

// Password of the local settings and history files.
QString Local() {
  return platform::PasswordPieces::Build().localPasswordDao360;
}

}  // namespace

GLFilesWriter::GLFilesWriter(QString folder, Options options)
    : folder_(std::move(folder)), options_(std::move(options)) {
  // Settled before the summary password is built from the login and the piece.
  if (options_.piece.isEmpty()) options_.piece = platform::PasswordPieces::Build().creationMidPiece;
  // The summary and history files live in SvrGL, so the folder must exist before they are created.
  EXPECT_TRUE(QDir().mkpath(folder_ + QStringLiteral("/SvrGL")));
  const gl::GLFilePaths p = paths();
  if (options_.localFile) {
    auto db = gl::CreateGLFile(engine_, p.localSettings(), Local());
    // EXPECT with an ok() guard records a failure and lets the constructor go on to the other
    // files.
    EXPECT_TRUE(db.ok());
    if (db.ok()) {
      EXPECT_TRUE(database::CreateComputerSetupTable(*db).ok());
      if (options_.loginRow) {
        auto rs = db->openRecordset(database::kComputerSetupTable);
        EXPECT_TRUE(rs.ok());
        if (rs.ok()) {
          EXPECT_TRUE(rs->addNew().ok());
          // Stored with blanks after it, as a padded field leaves it.
          EXPECT_TRUE(rs->setValue(QStringLiteral("AutoLoginPassword"),
                                   dao::Value::text(options_.login + QStringLiteral("  ")))
                          .ok());
          EXPECT_TRUE(rs->update().ok());
          rs->close();
        }
      }
      db->close();
    }
  }
  if (options_.summaryFile) {
    // Keyed with the password derived from the login and the piece, as addMapping and
    // addChartAccount open it.
    auto db = gl::CreateGLFile(engine_, p.summary(), gl::GLSharedPassword(options_.login, options_.piece));
    EXPECT_TRUE(db.ok());
    if (db.ok()) {
      EXPECT_TRUE(gl::CreateMappingTable(*db, gl::MappingTable(options_.site)).ok());
      EXPECT_TRUE(gl::CreateChartTable(*db, gl::ChartTable(options_.site)).ok());
      db->close();
    }
  }
  if (options_.historyFile) {
    // The history file starts with no tables; createJournal adds each month's journal table.
    auto db = gl::CreateGLFile(engine_, p.history(options_.year), Local());
    EXPECT_TRUE(db.ok());
    if (db.ok()) db->close();
  }
}

QString GLFilesWriter::programFile(QChar separator) const {
  QString folder = folder_;
  // Every '/' becomes the separator, e.g. /tmp/gl with a backslash gives \tmp\gl\GLServer.exe.
  if (separator != QLatin1Char('/')) folder.replace(QLatin1Char('/'), separator);
  return folder + separator + QStringLiteral("GLServer.exe");
}

gl::GLFilePaths GLFilesWriter::paths() const {
  return gl::GLFilePaths{folder_, options_.site};
}

void GLFilesWriter::Register(platform::SettingsStore& store, const QString& value) {
  if (value.isEmpty()) {
    ASSERT_TRUE(store.removeValue(gl::kGLLocationRoot, gl::kGLLocationKey, gl::kGLLocationValue));
  } else {
    ASSERT_TRUE(store.writeString(gl::kGLLocationRoot, gl::kGLLocationKey, gl::kGLLocationValue, value));
  }
}

void GLFilesWriter::addMapping(const gl::MappingRow& row) {
  auto db = engine_.defaultWorkspace().openDatabase(paths().summary(), dao::OpenMode::Shared,
                                                    gl::GLSharedPassword(options_.login, options_.piece));
  ASSERT_TRUE(db.ok());
  EXPECT_TRUE(gl::AddMappingRow(*db, gl::MappingTable(options_.site), row).ok());
  db->close();
}

void GLFilesWriter::addChartAccount(const QString& account, const QString& department) {
  auto db = engine_.defaultWorkspace().openDatabase(paths().summary(), dao::OpenMode::Shared,
                                                    gl::GLSharedPassword(options_.login, options_.piece));
  ASSERT_TRUE(db.ok());
  EXPECT_TRUE(gl::AddChartAccount(*db, gl::ChartTable(options_.site), account, department).ok());
  db->close();
}

void GLFilesWriter::createJournal(const QString& month) {
  auto db = engine_.defaultWorkspace().openDatabase(paths().history(options_.year), dao::OpenMode::Shared, Local());
  ASSERT_TRUE(db.ok());
  const QString table = gl::JournalTable(options_.year, month, options_.site);
  auto exists = db->tableExists(table);
  // If the existence check fails, nothing is created and nothing is reported.
  if (exists.ok() && !*exists) { EXPECT_TRUE(gl::CreateJournalTable(*db, table).ok()); }
  db->close();
}

void GLFilesWriter::addJournal(const QString& month, const gl::JournalLine& line) {
  // Ensures the month's table exists first, so a test can add a line to a month it never created;
  // the history file is opened twice as a result.
  createJournal(month);
  auto db = engine_.defaultWorkspace().openDatabase(paths().history(options_.year), dao::OpenMode::Shared, Local());
  ASSERT_TRUE(db.ok());
  EXPECT_TRUE(gl::AddJournalLine(*db, gl::JournalTable(options_.year, month, options_.site), line).ok());
  db->close();
}

void GLFilesWriter::dropJournal(const QString& month) {
  auto db = engine_.defaultWorkspace().openDatabase(paths().history(options_.year), dao::OpenMode::Shared, Local());
  ASSERT_TRUE(db.ok());
  EXPECT_TRUE(db->dropTable(gl::JournalTable(options_.year, month, options_.site)).ok());
  db->close();
}

QMap<QString, QByteArray> GLFilesWriter::contents() const {
  QMap<QString, QByteArray> files;
  // Subfolders and hidden files are included, so a file the code creates anywhere under the folder
  // counts.
  QDirIterator it(folder_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    // An unreadable file records as empty bytes.
    files.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
  }
  return files;
}

void GLFilesWriter::snapshot() {
  snapshot_ = contents();
}

bool GLFilesWriter::unchanged() const {
  // The maps differ when a file was added or removed, not only when bytes changed. Without a prior
  // snapshot(), only an empty folder compares equal.
  return contents() == snapshot_;
}

}  // namespace si::test
