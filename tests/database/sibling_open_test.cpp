/*
 * Tests OpenSiblingFile on a database that belongs to another server beside the program folder.
 * Each test builds its file with make, keyed with a chosen password, and then checks the outcome
 * of the open. That means read-only access, the reported workspace position, unchanged file bytes,
 * balanced library open and close counts, and error codes without prompts.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "dao/recordset.h"
#include "dao/workspace.h"
#include "support/database_fixture.h"

namespace si::database {
namespace {

// The locale connect string passed to createDatabase for every file made here.
const QString kLocale = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");

// Returns an empty array when the file cannot be opened. Tests compare the bytes before and after
// an open to show that nothing was written.
QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file of another server of the suite beside the program folder, with one table and one row.
struct SiblingOpenTest : ::testing::Test {
  // Makes the Stock subfolder that make writes into.
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(sibling.file(QStringLiteral("Stock")))); }

  // Creates the file with table Items holding one row, ItemCode "A1", then closes it. The path is
  // returned even when creation fails, so the EXPECTs report the failure and the caller still gets
  // a path.
  QString make(const QString& relative, const QString& password) {
    const QString path = sibling.file(relative);
    auto db = f.engine.defaultWorkspace().createDatabase(path, kLocale, password);
    EXPECT_TRUE(db.ok());
    if (!db.ok()) return path;
    EXPECT_TRUE(db->execute(QStringLiteral("CREATE TABLE Items (ItemCode Text(12))")).ok());
    auto rs = db->openRecordset(QStringLiteral("Items"));
    EXPECT_TRUE(rs.ok());
    if (rs.ok()) {
      EXPECT_TRUE(rs->addNew().ok());
      EXPECT_TRUE(rs->setValue(QStringLiteral("ItemCode"), dao::Value::text(QStringLiteral("A1"))).ok());
      EXPECT_TRUE(rs->update().ok());
      rs->close();
    }
    db->close();
    return path;
  }
  // Opens read-only and closes at once; the result only says whether the password was accepted.
  bool opensWith(const QString& path, const QString& password) {
    auto db = f.engine.defaultWorkspace().openDatabase(path, dao::OpenMode::ReadOnly, password);
    if (db.ok()) db->close();
    return db.ok();
  }

  test::DatabaseFixture f;
  test::TempProgramFolder sibling;
};

TEST_F(SiblingOpenTest, OpensReadOnlyWithItsOwnPasswordAndNeverRekeys) {
  // Keyed with this suite's previous shared password: the data-file guard re-keys such a file of ours.
  const QString path = make(QStringLiteral("Stock/Summary.ABC"), f.passwords.oldSharedPassword());
  const QByteArray before = Bytes(path);
  int position = 0;
  SiblingFile file;
  // The path is given in another case and with a backslash, and the opener is still expected to
  // reach the file made above.
  file.path = sibling.file(QStringLiteral("STOCK\\summary.abc"));
  file.password = f.passwords.oldSharedPassword();
  file.workspace = QStringLiteral("DataIVSVCurrent");
  // The opener writes the workspace position through this pointer; the test expects 2.
  file.workspacePosition = &position;
  auto db = f.protocol->OpenSiblingFile(file);
  ASSERT_TRUE(db.ok()) << db.error().description.toStdString();
  EXPECT_TRUE(db->isReadOnly());
  EXPECT_EQ(position, 2);
  auto rs = db->openRecordset(QStringLiteral("Items"));
  ASSERT_TRUE(rs.ok());
  EXPECT_FALSE(rs->eof());
  // A DELETE fails because the database was opened read-only.
  EXPECT_FALSE(db->execute(QStringLiteral("DELETE FROM Items")).ok());
  rs->close();
  db->close();
  EXPECT_TRUE(opensWith(path, f.passwords.oldSharedPassword()));
  EXPECT_FALSE(opensWith(path, f.passwords.sharedCreationPassword()));
  // The file still opens with the old shared password and not with the creation password, and its
  // bytes are unchanged, so it was not re-keyed.
  EXPECT_EQ(Bytes(path), before);
  EXPECT_EQ(f.library.openCount(), 1);
  EXPECT_EQ(f.library.closeCount(), 1);
}

TEST_F(SiblingOpenTest, TheLocalKeyIsTheOneTheGuardHandsOut) {
  // The file is keyed with the local password from PasswordPieces; localKey asks the opener to use
  // that same key instead of file.password.
  const QString path =
      make(QStringLiteral("Stock/Local.ABC"), platform::PasswordPieces::Build().localPasswordDao360);
  SiblingFile file;
  file.path = path;
  file.localKey = true;
  auto db = f.protocol->OpenSiblingFile(file);
  ASSERT_TRUE(db.ok()) << db.error().description.toStdString();
  db->close();
}

// A missing file gives FileNotFound and is not created. A wrong password gives InvalidPassword and
// leaves the file's bytes unchanged. Opens and closes balance and no prompt is shown.
TEST_F(SiblingOpenTest, AMissingFileOrAWrongPasswordIsAnOrdinaryFailure) {
  const QString missing = sibling.file(QStringLiteral("Stock/None.ABC"));
  SiblingFile file;
  file.path = missing;
  file.password = QStringLiteral("x");
  auto none = f.protocol->OpenSiblingFile(file);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().code, dao::ErrorCode::FileNotFound);
  EXPECT_FALSE(QFile::exists(missing));

  const QString path = make(QStringLiteral("Stock/Keyed.ABC"), QStringLiteral("theirs"));
  const QByteArray before = Bytes(path);
  file.path = path;
  file.password = QStringLiteral("ours");
  auto wrong = f.protocol->OpenSiblingFile(file);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().code, dao::ErrorCode::InvalidPassword);
  EXPECT_EQ(Bytes(path), before);
  EXPECT_EQ(f.library.openCount(), f.library.closeCount());
  EXPECT_TRUE(f.prompter.shown().isEmpty());
}

}  // namespace
}  // namespace si::database
