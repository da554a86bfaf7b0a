// End to end: a restore ended by the death of its process after each of its renames in turn, then the
// built si-server started on what it left. The three database files must be all the backup's or all the
// site's as it was before the restore, and the start says which.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include <map>

#include "dao/recordset.h"
#include "database/openers.h"
#include "support/database_fixture.h"
#include "support/server_ports.h"
#include "support/server_process.h"
#include "tools/backup_restore.h"
#include "tools/cut_restore.h"

namespace si::app {
namespace {

using namespace std::chrono_literals;

constexpr char kPassword[] = "cut-pass";
constexpr char kSiteCode[] = "CUT";
// A fixed day keeps the current week the same on every start.
constexpr char kClock[] = "2024-03-05 10:00:00";
const QDateTime kRestoreTime(QDate(2024, 3, 5), QTime(11, 0));

// Between the end-to-end tests' offsets (up to 9990) and the crash tests' (10060 and up): no port of
// theirs is one of this test's.
int PortOffset() {
  static const int offset = test::FreeServerPortOffset(10000, 6);
  return offset;
}

// Starts the built server headless on `folder` until its start-up completes, then ends it in order.
// The server's log.
QString StartAndStop(const QString& folder, bool install) {
  const QStringList args =
      test::HeadlessServerArguments(folder, QLatin1String(kSiteCode), QStringLiteral("CUT"), PortOffset(),
                                    QLatin1String(kClock), install ? QLatin1String(kPassword) : QString());
  test::ServerProcess server(QStringLiteral(SI_SERVER_PATH), args);
  // The sanitizer build's start-up can take a minute on a busy machine.
  EXPECT_TRUE(server.waitForLog(QStringLiteral("start-up completed"), 180s)) << server.log().toStdString();
  EXPECT_EQ(server.stop(), 0) << server.log().toStdString();
  return server.log();
}

// The files a restore swaps, each marked with whose content it holds.
std::vector<database::DataFile> Marked() {
  return {database::FileOpeners::MainSI(), database::FileOpeners::MainLocalSI(),
          database::FileOpeners::SvrSumSI()};
}

void Mark(database::OpenProtocol& protocol, const QString& whose) {
  for (const database::DataFile& file : Marked()) {
    auto db = protocol.Open(file, {.workspace = {}, .createIfMissing = false});
    ASSERT_TRUE(db.ok()) << file.stem.toStdString() << ": " << db.error().description.toStdString();
    if (*db->tableExists(QStringLiteral("RestoreMark"))) {
      ASSERT_TRUE(db->dropTable(QStringLiteral("RestoreMark")).ok());
    }
    ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE RestoreMark (Whose TEXT(20))")).ok());
    auto rs = db->openRecordset(QStringLiteral("RestoreMark"));
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("Whose"), dao::Value::text(whose)).ok());
    ASSERT_TRUE(rs->update().ok());
  }
}

// Whose content each marked file holds, by file.
std::map<std::string, std::string> Marks(database::OpenProtocol& protocol) {
  std::map<std::string, std::string> marks;
  for (const database::DataFile& file : Marked()) {
    QString whose = QStringLiteral("<unreadable>");
    if (auto db = protocol.Open(file, {.workspace = {}, .createIfMissing = false}); db.ok()) {
      auto rs = db->openRecordset(QStringLiteral("RestoreMark"));
      if (rs.ok() && !rs->eof()) whose = rs->value(0)->toTextOr();
    }
    marks[file.stem.toStdString()] = whose.toStdString();
  }
  protocol.engine().closeAll();
  return marks;
}

std::map<std::string, std::string> AllOf(const std::string& whose) {
  std::map<std::string, std::string> marks;
  for (const database::DataFile& file : Marked()) marks[file.stem.toStdString()] = whose;
  return marks;
}

bool CopyTree(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString copy = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
    if (!QDir().mkpath(QFileInfo(copy).path()) || !QFile::copy(file, copy)) return false;
  }
  return true;
}

// Files that a finished or undone restore must not leave: its list of moves, copies beside targets.
std::vector<std::string> Leftovers(const QString& folder) {
  std::vector<std::string> found;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    if (file.contains(QLatin1String("RESTORE-MOVES")) || file.endsWith(QLatin1String(".restoring")))
      found.push_back(file.toStdString());
  }
  return found;
}

// A site made by a first start, marked, backed up, then marked again: the backup differs from it.
class RestoreCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartAndStop(site.folder.path(), true);
    Mark(*site.protocol, QStringLiteral("backup"));
    const tools::BackupOutcome backup =
        tools::BackUpDatabaseFiles(Place(site.folder.path()), location.path(), kRestoreTime.addSecs(-60));
    ASSERT_TRUE(backup.ok) << backup.message.toStdString();
    backupFolder = backup.folderPath;
    Mark(*site.protocol, QStringLiteral("site"));
    site.engine.closeAll();
  }
  static tools::BackupPlace Place(const QString& folder) {
    return {folder, QLatin1String(kSiteCode), QStringLiteral("20240302")};
  }
  // The renames of a whole restore, counted on a copy of the site.
  int Renames() {
    test::TempProgramFolder copy;
    EXPECT_TRUE(CopyTree(site.folder.path(), copy.path()));
    tools::FileSteps steps = tools::SystemFileSteps();
    int renames = 0;
    steps.replace = [&, real = steps.replace](const QString& from, const QString& to) {
      ++renames;
      return real(from, to);
    };
    EXPECT_TRUE(tools::RestoreDatabaseFiles(Place(copy.path()), backupFolder, kRestoreTime, {}, steps).ok);
    return renames;
  }

  // A copy of the site on which a restore ran in a process that died after its `cutAfter`-th rename
  // (0: before the first). Its database layer reads the files afterwards.
  std::unique_ptr<test::DatabaseFixture> CutCopy(int cutAfter) {
    auto copy = std::make_unique<test::DatabaseFixture>(QLatin1String(kPassword), QLatin1String(kSiteCode));
    EXPECT_TRUE(CopyTree(site.folder.path(), copy->folder.path()));
    EXPECT_EQ(Marks(*copy->protocol), AllOf("site"));
    EXPECT_TRUE(
        test::CutRestore(Place(copy->folder.path()), backupFolder, kRestoreTime, {.afterRename = cutAfter}));
    return copy;
  }

  test::DatabaseFixture site{QLatin1String(kPassword), QLatin1String(kSiteCode)};
  test::TempProgramFolder location;
  QString backupFolder;
};

TEST_F(RestoreCutTest, TheNextStartFinishesARestoreCutAfterAnyOfItsRenames) {
  const int renames = Renames();
  ASSERT_GE(renames, 3);
  for (int cut = 0; cut <= renames; ++cut) {
    SCOPED_TRACE(testing::Message() << "cut after rename " << cut << " of " << renames);
    const auto copy = CutCopy(cut);
    const QString log = StartAndStop(copy->folder.path(), false);
    EXPECT_TRUE(log.contains(QStringLiteral("the swap is finished"))) << log.toStdString();
    EXPECT_EQ(Marks(*copy->protocol), AllOf("backup"));
    EXPECT_EQ(Leftovers(copy->folder.path()), std::vector<std::string>{});
  }
}

TEST_F(RestoreCutTest, TheNextStartPutsTheKeptFilesBackWhenACopyBesideItsTargetIsGone) {
  // Every file but the summary, renamed last, is the backup's already; the summary's copy is lost.
  const auto copy = CutCopy(Renames() - 1);
  ASSERT_TRUE(QFile::remove(copy->folder.file(QStringLiteral("SvrSI/SvrSumSI.CUT.restoring"))));
  const QString log = StartAndStop(copy->folder.path(), false);
  EXPECT_TRUE(log.contains(QStringLiteral("the files as they were before it are back"))) << log.toStdString();
  EXPECT_EQ(Marks(*copy->protocol), AllOf("site"));
  EXPECT_EQ(Leftovers(copy->folder.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace si::app
