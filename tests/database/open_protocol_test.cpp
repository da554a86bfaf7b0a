/*
 * Exercises the open protocol through DatabaseFixture. It covers the workspace pool, the path
 * built for each DataFile, creation with the password of the file's mode, re-keying of shared
 * files still under the previous password, the fatal stop on a password mismatch, and compaction
 * of a file in place. The fixture supplies an engine, a temporary folder, the password set and a
 * system library that counts its opens and closes. Several tests compare those counts, because
 * each open the guard makes must be matched by a close, even when the open or the compaction
 * fails. FailedReplaceTest replaces the engine's file rename with one that logs and fails, so
 * compaction stops at its last step.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "dao/recordset.h"
#include "dao/transaction.h"
#include "dao/workspace.h"
#include "support/database_fixture.h"

namespace si::database {
namespace {

using test::DatabaseFixture;

// kSummary and kHistory sit in the SvrSI folder, while kMain has an empty folder. kHistory is the
// only Local file.
const DataFile kSummary{QStringLiteral("SvrSI"), QStringLiteral("SvrSumSI"), FileMode::Shared, true};
const DataFile kHistory{QStringLiteral("SvrSI"), QStringLiteral("SvTrnSI2026"), FileMode::Local, false};
const DataFile kMain{QString(), QStringLiteral("MainSI"), FileMode::Shared, false};

TEST(WorkspacePoolTest, NamesAreCreatedOnceAndCountFromTheDefaultWorkspace) {
  DatabaseFixture f;
  WorkspacePool& pool = f.protocol->pool();
  // The default workspace sits at slot 1, so the first new name gets slot 2 and size() reports 3.
  // A second request under the same name returns the same slot.
  const int reportSlot3 = pool.FindOrCreateWorkspace(QStringLiteral("DatabaseCurrent"));
  EXPECT_EQ(reportSlot3, 2);
  EXPECT_EQ(pool.size(), 3);
  const int trnSlot1 = pool.FindOrCreateWorkspace(QStringLiteral("DatabaseCurrent"));
  EXPECT_EQ(trnSlot1, reportSlot3);
  // Two requests added only one workspace to the engine, so the count is 2: the default plus
  // DatabaseCurrent.
  EXPECT_EQ(f.engine.workspaceCount(), 2);
  // The look-up is exact: another spelling is another workspace.
  EXPECT_EQ(pool.FindOrCreateWorkspace(QStringLiteral("databasecurrent")), 3);
  EXPECT_EQ(pool.FindOrCreateWorkspace(QStringLiteral("DatabaseHistory")), 4);
  EXPECT_EQ(pool.at(3).name(), QStringLiteral("databasecurrent"));
  EXPECT_TRUE(pool.at(1).isDefault());
}

TEST(OpenProtocolTest, CreatesEachKindWithItsCreationPasswordAndOpensWithTheGuardsPieces) {
  DatabaseFixture f;
  // The protocol creates each kind of file. The test then reopens it directly, once with its
  // mode's creation password and once with a wrong one, to show which key the file carries.
  for (const DataFile& file : {kSummary, kHistory, kMain}) {
    SCOPED_TRACE(file.stem.toStdString());
    auto db = f.protocol->Open(file, {QStringLiteral("DatabaseCurrent")});
    ASSERT_TRUE(db.ok()) << db.error().description.toStdString();
    const QString path = f.protocol->PathOf(file);
    EXPECT_TRUE(QFile::exists(path));
    db->close();
    // The file is keyed with the creation password of its kind, and nothing else opens it.
    auto byCreation = f.engine.defaultWorkspace().openDatabase(path, dao::OpenMode::Shared,
                                                               f.passwords.creationPassword(file.mode));
    EXPECT_TRUE(byCreation.ok());
    if (byCreation.ok()) byCreation->close();
    auto wrong = f.engine.defaultWorkspace().openDatabase(path, dao::OpenMode::Shared, QStringLiteral("nope"));
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().code, dao::ErrorCode::InvalidPassword);
  }
  EXPECT_TRUE(f.passwords.dao36Code == platform::CurrentFormatCode());
  // Equal counts mean every open made through the system library across the three files was closed
  // again.
  EXPECT_EQ(f.library.openCount(), f.library.closeCount());
}

TEST(OpenProtocolTest, FilePathsUseTheTrimmedSiteCodeAndMatchFoldersInAnyCase) {
  // The site code ' ABC ' is trimmed to ABC for the extension. The folder made as SVRSI is found
  // for the name SvrSI, and the path uses the folder's own spelling.
  DatabaseFixture f(QStringLiteral("pw"), QStringLiteral(" ABC "));
  ASSERT_TRUE(QDir(f.folder.path()).mkdir(QStringLiteral("SVRSI")));
  EXPECT_EQ(f.protocol->PathOf(kSummary), f.folder.path() + QStringLiteral("/SVRSI/SvrSumSI.ABC"));
}

TEST(OpenProtocolTest, CreateDatabaseIfMissingLeavesAnExistingFileUntouched) {
  DatabaseFixture f;
  const QString path = f.protocol->PathOf(kMain);
  QFile existing(path);
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("not a database");
  existing.close();
  // The file holds plain text, not a database. Seeing that the path exists is enough for
  // CreateDatabaseIfMissing, which must leave the bytes as they are.
  f.protocol->CreateDatabaseIfMissing(path, FileMode::Shared);
  QFile check(path);
  ASSERT_TRUE(check.open(QIODevice::ReadOnly));
  EXPECT_EQ(check.readAll(), QByteArray("not a database"));
}

TEST(OpenProtocolTest, GuardRekeysASharedFileOfThePreviousGeneration) {
  DatabaseFixture f;
  const QString path = f.protocol->PathOf(kMain);
  {
    // This shared file is keyed with the previous generation's password. Opening it through the
    // protocol re-keys it, and afterwards the old password no longer opens it.
    auto old = f.engine.defaultWorkspace().createDatabase(path, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"),
                                                          f.passwords.oldSharedPassword());
    ASSERT_TRUE(old.ok());
    old->close();
  }
  auto db = f.protocol->Open(kMain);
  ASSERT_TRUE(db.ok()) << db.error().description.toStdString();
  db->close();
  auto byOld = f.engine.defaultWorkspace().openDatabase(path, dao::OpenMode::Shared, f.passwords.oldSharedPassword());
  EXPECT_FALSE(byOld.ok());
}

// The guard fails after the system library's open when a shared file of the previous password
// generation cannot be re-keyed (another process is writing it): the open and the compaction still
// close what the guard opened.
TEST(OpenProtocolTest, AFailedGuardStillPairsTheSystemLibrarysOpenAndClose) {
  DatabaseFixture f;
  const QString path = f.protocol->PathOf(kSummary);
  ASSERT_TRUE(QDir().mkpath(f.folder.file(QStringLiteral("SvrSI"))));
  {
    auto old = f.engine.defaultWorkspace().createDatabase(
        path, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"), f.passwords.oldSharedPassword());
    ASSERT_TRUE(old.ok());
    old->close();
  }
  // A separate engine opens the old-password file and begins a transaction on it, so the guard's
  // re-key runs into a lock.
  dao::Engine otherProcess;
  auto writer = otherProcess.defaultWorkspace().openDatabase(path, dao::OpenMode::Shared,
                                                             f.passwords.oldSharedPassword());
  ASSERT_TRUE(writer.ok());
  auto writing = writer->beginTransaction();
  ASSERT_TRUE(writing.ok());

  struct Case {
    const char* name;
    std::function<dao::Status()> run;
  };
  // Both Open and CompactDatabaseFile pass through the guard. Each must fail with RecordLocked and
  // still show exactly one system-library open and one close.
  const Case cases[] = {
      {"Open", [&]() -> dao::Status { return f.protocol->Open(kSummary).error(); }},
      {"Compact",
       [&] {
         return f.protocol->CompactDatabaseFile(QStringLiteral("SvrSI"), QStringLiteral("SvrSumSI.ABC"),
                                                FileMode::Shared);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int opensBefore = f.library.openCount();
    const int closesBefore = f.library.closeCount();
    const dao::Status status = c.run();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, dao::ErrorCode::RecordLocked);
    EXPECT_EQ(f.library.openCount() - opensBefore, 1);
    EXPECT_EQ(f.library.closeCount() - closesBefore, 1);
  }
  // After the rollback the lock is gone, so the same file opens and is re-keyed, and the counts
  // still pair up.
  writing->rollback();
  auto db = f.protocol->Open(kSummary);
  ASSERT_TRUE(db.ok()) << db.error().description.toStdString();
  EXPECT_EQ(f.library.openCount(), f.library.closeCount());
}

TEST(OpenProtocolTest, LocalFilesAreNeverRekeyed) {
  DatabaseFixture f;
  const QString path = f.protocol->PathOf(kHistory);
  QDir().mkpath(f.folder.file(QStringLiteral("SvrSI")));
  {
    auto old = f.engine.defaultWorkspace().createDatabase(path, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"),
                                                          f.passwords.oldSharedPassword());
    ASSERT_TRUE(old.ok());
    old->close();
  }
  // A Local file keyed with the old shared password is not re-keyed, so the open fails with
  // InvalidPassword.
  auto db = f.protocol->Open(kHistory);
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().code, dao::ErrorCode::InvalidPassword);
}

TEST(OpenProtocolTest, FileOfAnotherPasswordFailsTheOpenAndTheMismatchStopIsFatal) {
  DatabaseFixture f;
  const QString path = f.protocol->PathOf(kMain);
  {
    auto other = f.engine.defaultWorkspace().createDatabase(path, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"),
                                                            QStringLiteral("someone else's"));
    ASSERT_TRUE(other.ok());
    other->close();
  }
  auto db = f.protocol->Open(kMain);
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().code, dao::ErrorCode::InvalidPassword);
  // EndOnDatabasePasswordMismatch must throw FatalStop with a critical prompt. The FAIL line is
  // reached only if it returns.
  try {
    f.protocol->EndOnDatabasePasswordMismatch();
    FAIL() << "the mismatch stop returned";
  } catch (const platform::FatalStop& stop) {
    EXPECT_EQ(stop.prompt.text,
              QStringLiteral("You have created a new setting, but different password encountered due to your "
                             "existing-database. Please delete 'MainSI'  and 'MainLocalSI' file to re-setting and "
                             "continue."));
    EXPECT_EQ(stop.prompt.icon, platform::Icon::Critical);
  }
}

TEST(OpenProtocolTest, ReadersThatMustNotCreateGetFileNotFound) {
  DatabaseFixture f;
  OpenOptions options;
  // With creation turned off, a missing file fails as FileNotFound, and the open must not leave an
  // empty file behind.
  options.createIfMissing = false;
  options.readOnly = true;
  auto db = f.protocol->Open(kHistory, options);
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().code, dao::ErrorCode::FileNotFound);
  EXPECT_FALSE(QFile::exists(f.protocol->PathOf(kHistory)));
}

class CompactionTest : public ::testing::Test {
 protected:
  CompactionTest() = default;
  // Passes engine options on to DatabaseFixture, so that a subclass can replace file operations
  // such as rename.
  explicit CompactionTest(dao::EngineOptions options) : f(std::move(options)) {}

  DatabaseFixture f;
  QString folder = QStringLiteral("SvrSI");
  QString file = QStringLiteral("SvrSumSI.ABC");

  // Opens the summary file through the protocol, which creates it, and stores 50 rows in Kept with
  // Amount set to i*1.5, so row 49 holds 73.5.
  void fillSummary() {
    auto db = f.protocol->Open(kSummary);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE Kept (Name Text(20), Amount Double)")).ok());
    auto rs = db->openRecordset(QStringLiteral("Kept"));
    ASSERT_TRUE(rs.ok());
    for (int i = 0; i < 50; ++i) {
      ASSERT_TRUE(rs->addNew().ok());
      ASSERT_TRUE(rs->setValue(QStringLiteral("Name"), dao::Value::text(QStringLiteral("row %1").arg(i))).ok());
      ASSERT_TRUE(rs->setValue(QStringLiteral("Amount"), dao::Value::dbl(i * 1.5)).ok());
      ASSERT_TRUE(rs->update().ok());
    }
    rs->close();
    db->close();
  }

  // Returns -1 when the file or the table cannot be opened or the count fails, so a lost table
  // shows as -1 rather than 0.
  qint64 rowsInSummary() {
    auto db = f.protocol->Open(kSummary);
    if (!db.ok()) return -1;
    auto rs = db->openRecordset(QStringLiteral("Kept"));
    qint64 count = rs.ok() ? rs->recordCount().valueOr(-1) : -1;
    if (rs.ok()) rs->close();
    db->close();
    return count;
  }
};

TEST_F(CompactionTest, KeepsTheDataAndThePasswordAndLeavesNoCopy) {
  fillSummary();
  ASSERT_TRUE(f.protocol->CompactDatabaseFile(folder, file, FileMode::Shared).ok());
  EXPECT_EQ(rowsInSummary(), 50);
  // The compacted copy is built under the file name prefixed with $$$ in the same folder, and it
  // must be gone after a successful compaction.
  EXPECT_FALSE(QFile::exists(f.folder.file(QStringLiteral("SvrSI/$$$SvrSumSI.ABC"))));
}

TEST_F(CompactionTest, AStaleCopyFromAnEarlierRunIsReplaced) {
  fillSummary();
  // A leftover copy with junk content must not stop compaction. It is replaced, and the 50 rows
  // survive.
  QFile stale(f.folder.file(QStringLiteral("SvrSI/$$$SvrSumSI.ABC")));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("half a file");
  stale.close();
  ASSERT_TRUE(f.protocol->CompactDatabaseFile(folder, file, FileMode::Shared).ok());
  EXPECT_EQ(rowsInSummary(), 50);
}

TEST_F(CompactionTest, AFileStillOpenIsRefusedAndUntouched) {
  fillSummary();
  auto held = f.protocol->Open(kSummary);
  ASSERT_TRUE(held.ok());
  // While the protocol still holds the file open, compaction is refused and the rows stay as they
  // were.
  EXPECT_FALSE(f.protocol->CompactDatabaseFile(folder, file, FileMode::Shared).ok());
  held->close();
  EXPECT_EQ(rowsInSummary(), 50);
}

using Renames = std::vector<std::pair<QByteArray, QByteArray>>;

// The rename that puts the compacted copy in place of the file fails, as on a full or failing disk;
// the attempts are recorded so a test can tell the failure came at that step.
class FailedReplaceTest : public CompactionTest {
 protected:
  // The constructor delegates so that one log is both captured by the rename function and kept in
  // renames.
  FailedReplaceTest() : FailedReplaceTest(std::make_shared<Renames>()) {}

  std::shared_ptr<Renames> renames;

 private:
  explicit FailedReplaceTest(std::shared_ptr<Renames> log)
      : CompactionTest(FailingRenames(log)), renames(log) {}

  // Each rename is logged and then reported as failed with -1. The test checks the logged paths to
  // confirm that the failing call was the replace step.
  static dao::EngineOptions FailingRenames(std::shared_ptr<Renames> log) {
    dao::EngineOptions options;
    options.renameFile = [log](const QByteArray& from, const QByteArray& to) {
      log->emplace_back(from, to);
      return -1;
    };
    return options;
  }
};

// Returns an empty array when the file cannot be opened. The test rules that out with an ASSERT
// before comparing bytes.
QByteArray BytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(FailedReplaceTest, ReportsFailureAndLeavesTheOriginalWithItsDataAndNoCopy) {
  fillSummary();
  const QString path = f.protocol->PathOf(kSummary);
  const QByteArray before = BytesOf(path);
  ASSERT_FALSE(before.isEmpty());

  const int opensBefore = f.library.openCount();
  const int closesBefore = f.library.closeCount();
  const dao::Status compacted = f.protocol->CompactDatabaseFile(folder, file, FileMode::Shared);

  // The counts are compared as differences, because fillSummary already opened and closed the
  // file.
  EXPECT_EQ(f.library.openCount() - opensBefore, f.library.closeCount() - closesBefore)
      << "the system library's open and close pair up on failure too";
  ASSERT_FALSE(compacted.ok());
  EXPECT_EQ(compacted.error().code, dao::ErrorCode::IoError);
  ASSERT_EQ(renames->size(), 1u) << "the failure must come at the replace step";
  EXPECT_TRUE(QFile::decodeName(renames->front().first).endsWith(QStringLiteral("/$$$SvrSumSI.ABC")));
  EXPECT_EQ(QFile::decodeName(renames->front().second), path);
  EXPECT_EQ(BytesOf(path), before);
  EXPECT_EQ(rowsInSummary(), 50);
  // Hidden files are listed too, and the filter ignores case, so no copy in any spelling may
  // remain after the failure.
  const QStringList left = QDir(f.folder.file(folder)).entryList(QDir::Files | QDir::Hidden);
  EXPECT_TRUE(left.filter(QStringLiteral("$$$"), Qt::CaseInsensitive).isEmpty())
      << left.join(u' ').toStdString();
}

TEST_F(CompactionTest, AMissingFileIsCreatedEmptyThenCompacted) {
  // With no file present, compaction first creates an empty database and then compacts it, instead
  // of failing.
  const dao::Status compacted = f.protocol->CompactDatabaseFile(folder, file, FileMode::Shared);
  ASSERT_TRUE(compacted.ok()) << compacted.error().description.toStdString();
  EXPECT_TRUE(QFile::exists(f.protocol->PathOf(kSummary)));
}

}  // namespace
}  // namespace si::database
