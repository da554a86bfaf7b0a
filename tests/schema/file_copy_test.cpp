/*
 * Tests converting a database file to the engine's current format and rebuilding a file by copying
 * it. Fixture files are built through the dao workspace API. An older format is simulated by
 * closing the file and rewriting the format column of _dao_meta with raw SQLite. After conversion
 * or rebuild the tests reopen the file and compare table names, row and field shapes, indexes,
 * passwords and leftover temporary files, plus the captions a CaptionLog records. A fault hook
 * that fails a named step checks that the rebuild leaves the original untouched.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QFile>

#include "dao/engine.h"
#include "dao/workspace.h"
#include "database/layouts/ar_layouts.h"
#include "platform/wait_window.h"
#include "schema/file_copy.h"
#include "schema/schema_files.h"

namespace si::schema::test {
namespace {

const QString kLocale = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");

// Stamps a closed file with another format, as a file of an older engine would carry.
void StampFormat(const QString& path, const char* format) {
  // The file is opened with SQLite directly, bypassing dao, so it must already be closed by its
  // workspace.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE _dao_meta SET format = ?", -1, &stmt, nullptr), SQLITE_OK);
  // SQLITE_STATIC is sufficient because the format text is a caller-owned literal that outlives
  // the statement.
  sqlite3_bind_text(stmt, 1, format, -1, SQLITE_STATIC);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

// A wait window that keeps every caption.
struct CaptionLog : platform::LoggingWaitWindow {
  // Each caption is kept in order and then forwarded, so the base window still tracks its own
  // state, such as shown().
  void setCaption(const QString& caption) override {
    captions << caption;
    LoggingWaitWindow::setCaption(caption);
  }
  QStringList captions;
};

class FileCopyTest : public ::testing::Test {
 protected:
  // Three user tables with rows and indexes, and one the engine's own naming would hide.
  void MakeFile(const QString& path, const QString& password) {
    std::shared_ptr<dao::Workspace> ws = files.engine.createWorkspace(QStringLiteral("Fixture"));
    dao::Result<dao::Database> db = ws->createDatabase(path, kLocale, password);
    ASSERT_TRUE(db.ok());
    // MSysObjectsCopy is the table the conversion is expected to drop, and the NumberTRN value
    // contains a quote that must survive the copy.
    for (const char* name : {"DetailARCardABC", "AmsysB", "MSysObjectsCopy", "Notes"}) {
      ASSERT_TRUE(database::CreateTable(*db, QLatin1String(name), database::ARCardLayout()).ok());
      AddRows(*db, QLatin1String(name), 2,
              {{QStringLiteral("NumberTRN"), dao::Value::text(QStringLiteral("N'1"))}});
    }
    // Closing the workspace releases the file so that StampFormat can open it.
    ws->close();
  }
  // A failed name query reads as no tables; tableNames is called once to check and once to read.
  QStringList Tables(dao::Database& db) { return db.tableNames().ok() ? *db.tableNames() : QStringList(); }

  SchemaFiles files;
};

TEST_F(FileCopyTest, AFileOfAnotherFormatIsConvertedWithItsRowsTheNewPasswordAndStamp) {
  const QString path = files.folder.file(QStringLiteral("MainLocalSI.ABC"));
  MakeFile(path, QStringLiteral("old"));
  StampFormat(path, "35");
  ASSERT_NE(*files.engine.probeFormat(path), dao::Engine::currentFormat());
  // A copy left by an interrupted conversion.
  QFile stale(ConversionTarget(path));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("stale");
  stale.close();
  // The shape is read under the old password, before conversion.
  const TableShape before = [&] {
    std::shared_ptr<dao::Workspace> ws = files.engine.createWorkspace(QStringLiteral("Look"));
    dao::Database db = *ws->openDatabase(path, dao::OpenMode::Shared, QStringLiteral("old"));
    TableShape shape = ShapeOf(db, QStringLiteral("DetailARCardABC"));
    ws->close();
    return shape;
  }();

  CaptionLog wait;
  ConvertDatabaseToCurrentFormat(*files.protocol, wait, path, QStringLiteral("old"), QStringLiteral("new"),
                                 7);

  EXPECT_FALSE(QFile::exists(ConversionTarget(path)));
  EXPECT_EQ(*files.engine.probeFormat(path), dao::Engine::currentFormat());
  std::shared_ptr<dao::Workspace> ws = files.engine.createWorkspace(QStringLiteral("Check"));
  // The old password must now fail and the new one must open the converted file.
  EXPECT_FALSE(ws->openDatabase(path, dao::OpenMode::Shared, QStringLiteral("old")).ok());
  dao::Result<dao::Database> converted = ws->openDatabase(path, dao::OpenMode::Shared, QStringLiteral("new"));
  ASSERT_TRUE(converted.ok());
  QStringList tables = Tables(*converted);
  tables.sort();
  // MSysObjectsCopy is missing from the converted file; the three other tables and their rows are
  // kept.
  EXPECT_EQ(tables, (QStringList{"AmsysB", "DetailARCardABC", "Notes"}));
  TableShape after = ShapeOf(*converted, QStringLiteral("DetailARCardABC"));
  // The copied table has no indexes, while its rows and fields match the original.
  EXPECT_TRUE(after.indexes.isEmpty());
  EXPECT_EQ(after.rows, before.rows);
  EXPECT_EQ(after.fields, before.fields);
  ws->close();
  // One caption per copied table, with its position in the source's list.
  EXPECT_EQ(wait.captions.size(), 3);
  for (const QString& caption : wait.captions) EXPECT_TRUE(caption.startsWith(QLatin1String("Verifying...")));
  EXPECT_FALSE(wait.shown());
}

TEST_F(FileCopyTest, TheRebuildKeepsTablesAndRowsAndTheFileOpensAgain) {
  dao::Database local = files.open(database::FileOpeners::MainLocalSI());
  ASSERT_TRUE(
      database::CreateTable(local, QStringLiteral("ComputerSetupCopy"), database::ARSummaryLayout()).ok());
  AddRows(local, QStringLiteral("ComputerSetupCopy"), 3);
  // MSysHidden is created to show that the rebuild leaves it out.
  ASSERT_TRUE(database::CreateTable(local, QStringLiteral("MSysHidden"), database::ARSummaryLayout()).ok());
  const TableShape before = ShapeOf(local, QStringLiteral("ComputerSetupCopy"));
  local.close();

  const QString stem = files.folder.file(QStringLiteral("MainLocalSI"));
  // The stem has no extension: the file is stem + ".ABC" and the temporary copy stem + "$.ABC",
  // which must be gone afterwards.
  ASSERT_TRUE(RebuildDatabaseByCopy(*files.protocol, stem, true).ok());
  EXPECT_FALSE(QFile::exists(stem + QStringLiteral("$.ABC")));

  dao::Database reopened = files.open(database::FileOpeners::MainLocalSI());
  EXPECT_EQ(Tables(reopened), QStringList{"ComputerSetupCopy"});
  TableShape after = ShapeOf(reopened, QStringLiteral("ComputerSetupCopy"));
  EXPECT_EQ(after.rows, before.rows);
  EXPECT_EQ(after.fields, before.fields);
}

TEST_F(FileCopyTest, AFailureAtAnyStepOfTheRebuildLeavesTheOriginalAndNoCopy) {
  const QString stem = files.folder.file(QStringLiteral("MainLocalSI"));
  dao::Database local = files.open(database::FileOpeners::MainLocalSI());
  for (const char* name : {"First", "Second"}) {
    ASSERT_TRUE(database::CreateTable(local, QLatin1String(name), database::ARSummaryLayout()).ok());
    AddRows(local, QLatin1String(name), 2);
  }
  local.close();
  QFile original(stem + QStringLiteral(".ABC"));
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  // The original bytes are taken before any attempt so that every failure can be compared against
  // them.
  const QByteArray bytes = original.readAll();
  original.close();

  for (const char* failing : {"open", "copy", "replace"}) {
    SCOPED_TRACE(failing);
    // The hook receives each step name and fails only the one under test, letting the rebuild be
    // broken at open, copy or replace in turn.
    const auto fault = [&](const QString& step) -> dao::Status {
      if (step == QLatin1String(failing)) return dao::makeError(dao::ErrorCode::IoError);
      return {};
    };
    EXPECT_FALSE(RebuildDatabaseByCopy(*files.protocol, stem, true, fault).ok());
    EXPECT_FALSE(QFile::exists(stem + QStringLiteral("$.ABC")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Whichever step fails, the original file must stay byte for byte the same.
    EXPECT_EQ(original.readAll(), bytes);
    original.close();
  }
}

}  // namespace
}  // namespace si::schema::test
