/*
 * Checks that a station file written in an earlier database format is converted during the
 * start-up file check. A helper creates the file through the dao engine with the earlier local
 * password and adds one Prices row. It then opens the file directly with sqlite3 and overwrites
 * the format code in _dao_meta. The test runs CheckWorkstationFiles with a converter that calls
 * ConvertDatabaseToCurrentFormat. It then reopens the file with the current local password to read
 * the row back, and runs the check a second time expecting no conversion.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QFile>

#include "dao/engine.h"
#include "dao/recordset.h"
#include "dao/workspace.h"
#include "database/layouts/settings_tables.h"
#include "platform/wait_window.h"
#include "schema/file_copy.h"
#include "startup/file_checks.h"
#include "startup/local_settings.h"
#include "startup_fixture.h"

namespace si::startup {
namespace {

using test::StartupFixture;

// A station file an engine of the earlier format wrote: keyed with the earlier local password and
// stamped with another format code.
void WriteEarlierFormatFile(StartupFixture& f, const QString& path) {
  std::shared_ptr<dao::Workspace> ws = f.engine.createWorkspace(QStringLiteral("Earlier"));
  // The file is keyed with localPasswordDao350, so only the earlier password opens it before
  // conversion.
  dao::Result<dao::Database> db = ws->createDatabase(path, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"),
                                                     f.ctx->passwords().localPasswordDao350);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE Prices (Item Text(20), Price Double)")).ok());
  dao::Result<dao::Recordset> rows = db->openRecordset(QStringLiteral("Prices"));
  ASSERT_TRUE(rows.ok());
  ASSERT_TRUE(rows->addNew().ok() &&
              rows->setValue(QStringLiteral("Item"), dao::Value::text(QStringLiteral("A"))).ok() &&
              rows->setValue(QStringLiteral("Price"), dao::Value::dbl(1.5)).ok() && rows->update().ok());
  // The workspace is closed before sqlite3 opens the same file directly, so the stamp is changed
  // after the engine is done with it.
  ws->close();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
  // This overwrites the format column of every _dao_meta row, so the file no longer probes as the
  // current format.
  EXPECT_EQ(sqlite3_exec(raw, "UPDATE _dao_meta SET format = '35'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
}

TEST(FormatConversionTest, AStationFileOfTheEarlierFormatIsConvertedAtStartUp) {
  StartupFixture f;
  LoadLocalSettings(*f.ctx);
  const QString path = f.folder.file(QStringLiteral("Psalm.ABC"));
  WriteEarlierFormatFile(f, path);
  // Failed ASSERTs inside the helper only return from the helper, so HasFatalFailure is what stops
  // the test here.
  if (testing::Test::HasFatalFailure()) return;

  platform::LoggingWaitWindow wait;
  CheckWorkstationFiles(
      *f.ctx, [&](const QString& file, const QString& oldPassword, const QString& newPassword, int fileMode) {
        schema::ConvertDatabaseToCurrentFormat(*f.protocol, wait, file, oldPassword, newPassword, fileMode);
      });

  // After conversion the probe reports the current format, and the ConversionTarget file made
  // along the way no longer exists.
  EXPECT_EQ(*f.engine.probeFormat(path), dao::Engine::currentFormat());
  EXPECT_FALSE(QFile::exists(schema::ConversionTarget(path)));
  std::shared_ptr<dao::Workspace> ws = f.engine.createWorkspace(QStringLiteral("Check"));
  dao::Result<dao::Database> db =
      ws->openDatabase(path, dao::OpenMode::Shared, f.ctx->passwords().localPasswordDao360);
  ASSERT_TRUE(db.ok()) << db.error().description.toStdString();
  dao::Result<dao::Recordset> rows = db->openRecordset(QStringLiteral("Prices"));
  ASSERT_TRUE(rows.ok());
  // The 1.5 written by the helper must survive the conversion.
  EXPECT_EQ(rows->value(QStringLiteral("Price"))->toDoubleOr(0), 1.5);
  ws->close();
  // Converted once: the next start leaves it.
  CheckWorkstationFiles(*f.ctx, [](const QString& file, const QString&, const QString&, int) {
    ADD_FAILURE() << "converted again: " << file.toStdString();
  });
}

}  // namespace
}  // namespace si::startup
