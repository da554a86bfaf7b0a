// End to end: a restore ended by the death of its process after each of its renames in turn, then the
// built si-server started on what it left, or on a copy of it. The three database files must be all the
// backup's or all the site's as it was before the restore, and the start says which; a start that cannot
// tell ends with exit code 4 and touches nothing.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <map>
#include <utility>

#include "dao/recordset.h"
#include "database/openers.h"
#include "platform/file_names.h"
#include "support/database_fixture.h"
#include "support/qt_printers.h"
#include "support/server_ports.h"
#include "support/server_process.h"
#include "tools/backup_restore.h"
#include "tools/cut_restore.h"
#include "tools/restore_list.h"

namespace si::app {
namespace {

using namespace std::chrono_literals;

constexpr char kPassword[] = "cut-pass";
constexpr char kSiteCode[] = "CUT";
// A fixed day keeps the current week the same on every start.
constexpr char kClock[] = "2024-03-05 10:00:00";
const QDateTime kRestoreTime(QDate(2024, 3, 5), QTime(11, 0));

// Between the end-to-end tests' offsets (up to 9990) and the crash tests' (10160 and up): no port of
// theirs is one of this test's. A slot for each of its tests, and as many again for a second run beside.
int PortOffset() {
  static const int offset = test::FreeServerPortOffset(10000, 16);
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

// Starts the built server headless on `folder` until it ends by itself, or until its start-up completes
// and it is ended in order: its exit code and log.
std::pair<int, QString> StartUntilItEndsOrServes(const QString& folder) {
  test::ServerProcess server(
      QStringLiteral(SI_SERVER_PATH),
      test::HeadlessServerArguments(folder, QLatin1String(kSiteCode), QStringLiteral("CUT"), PortOffset(),
                                    QLatin1String(kClock)));
  (void)server.waitForLog(QStringLiteral("start-up completed"), 180s);
  return {server.stop(), server.log()};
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

// The database files a restore replaces: MainSI, MainLocalSI and the data folder's files of the site.
std::vector<QByteArray> SiteFiles(const QString& folder) {
  std::vector<QByteArray> files;
  const QString suffix = QLatin1Char('.') + QLatin1String(kSiteCode);
  for (const auto& [name, bytes] : test::FilesBelow(folder)) {
    const bool data = QFileInfo(name).path().compare(QLatin1String("SvrSI"), Qt::CaseInsensitive) == 0;
    const bool main =
        name == QLatin1String("MainSI") + suffix || name == QLatin1String("MainLocalSI") + suffix;
    if ((main || data) && name.endsWith(suffix, Qt::CaseInsensitive)) files.push_back(bytes);
  }
  return files;
}

// The pre-restore folder of the one restore made in `folder`.
QString KeptFolder(const QString& folder) {
  const QDir catalogues(platform::ResolveUnder(folder, QStringLiteral("BAK-KEMB")));
  return catalogues.filePath(catalogues.entryList({QStringLiteral("PRE-RESTORE-*")}, QDir::Dirs).value(0));
}

// Files that a finished or undone restore must not leave: its list of moves, copies beside targets and
// second names of kept files made to put them back.
std::vector<std::string> Leftovers(const QString& folder) {
  std::vector<std::string> found;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    if (file.contains(QLatin1String("RESTORE-MOVES")) || file.endsWith(QLatin1String(".restoring")) ||
        file.endsWith(QLatin1String(".putting-back")))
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
  // The renames and the second names of kept files of a whole restore, counted on a copy of the site,
  // and the number of the rename that puts each file in place (a journal set aside is a rename too).
  struct Steps {
    int renames = 0;
    int keeps = 0;
    std::map<QString, int> renameOf;
  };
  Steps Counted() {
    test::TempProgramFolder copy;
    EXPECT_TRUE(CopyTree(site.folder.path(), copy.path()));
    tools::FileSteps steps = tools::SystemFileSteps();
    Steps counted;
    steps.replace = [&counted, real = steps.replace](const QString& from, const QString& to) {
      counted.renameOf[QFileInfo(to).fileName()] = ++counted.renames;
      return real(from, to);
    };
    steps.keep = [&counted, real = steps.keep](const QString& from, const QString& to) {
      ++counted.keeps;
      return real(from, to);
    };
    EXPECT_TRUE(tools::RestoreDatabaseFiles(Place(copy.path()), backupFolder, kRestoreTime, {}, steps).ok);
    return counted;
  }
  int Renames() { return Counted().renames; }

  // A copy of the site on which a restore ran in a process that died at `cut`. Its database layer reads
  // the files afterwards.
  std::unique_ptr<test::DatabaseFixture> CutCopy(test::Cut cut) {
    auto copy = std::make_unique<test::DatabaseFixture>(QLatin1String(kPassword), QLatin1String(kSiteCode));
    EXPECT_TRUE(CopyTree(site.folder.path(), copy->folder.path()));
    EXPECT_EQ(Marks(*copy->protocol), AllOf("site"));
    EXPECT_TRUE(test::CutRestore(Place(copy->folder.path()), backupFolder, kRestoreTime, cut));
    return copy;
  }
  // Died after its `cutAfter`-th rename (0: before the first).
  std::unique_ptr<test::DatabaseFixture> CutCopy(int cutAfter) {
    return CutCopy(test::Cut{.afterRename = cutAfter});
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

// The site copied as it stood after the cut before its next start (`cp -a`, as an operator copies a
// crashed site, or a move to another disk: other inodes, as on a disk numbered anew). The start decides
// from the files alone: each copy still beside its target or its bytes in the target's place, it finishes
// the swap, and each of the site's own files is kept in the pre-restore folder.
TEST_F(RestoreCutTest, TheNextStartOnACopyOfTheFolderFinishesARestoreCutAfterAnyOfItsRenames) {
  const int renames = Renames();
  ASSERT_GE(renames, 3);
  const std::vector<QByteArray> siteFiles = SiteFiles(site.folder.path());
  ASSERT_GE(siteFiles.size(), 3u);
  for (int cut = 1; cut <= renames; ++cut) {
    SCOPED_TRACE(testing::Message() << "cut after rename " << cut << " of " << renames << ", then copied");
    const auto cutSite = CutCopy(cut);
    test::DatabaseFixture copy{QLatin1String(kPassword), QLatin1String(kSiteCode)};
    ASSERT_TRUE(test::CopyAsTheOperatorDoes(cutSite->folder.path(), copy.folder.path()));
    const QString log = StartAndStop(copy.folder.path(), false);
    EXPECT_TRUE(log.contains(QStringLiteral("the swap is finished"))) << log.toStdString();
    EXPECT_EQ(Marks(*copy.protocol), AllOf("backup"));
    EXPECT_EQ(Leftovers(copy.folder.path()), std::vector<std::string>{});
    std::vector<QByteArray> kept;
    for (const auto& [name, bytes] : test::FilesBelow(KeptFolder(copy.folder.path()))) kept.push_back(bytes);
    for (const QByteArray& file : siteFiles)
      EXPECT_TRUE(std::find(kept.begin(), kept.end(), file) != kept.end()) << "a file of the site is lost";
  }
}

// A list the earlier version wrote (it named each copy by its device and inode, which prove nothing on a
// copy of the folder, and held no sums), cut after its last rename: nothing shows whether the renames
// were made. The start is refused with exit code 4, says why, and leaves every file and the list as they
// are.
TEST_F(RestoreCutTest, AStartThatCannotTellWhoseTheFilesAreEndsWithCode4AndTouchesNothing) {
  const auto copy = CutCopy(Renames());
  ASSERT_TRUE(test::RewriteAsTheEarlierVersion(KeptFolder(copy->folder.path()) + "/RESTORE-MOVES.json"));
  const auto before = test::FilesBelow(copy->folder.path());
  const auto [exitCode, log] = StartUntilItEndsOrServes(copy->folder.path());
  EXPECT_EQ(exitCode, 4) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("The server does not start, and nothing was changed.")))
      << log.toStdString();
  EXPECT_TRUE(log.contains(KeptFolder(copy->folder.path()) + "/RESTORE-MOVES.json")) << log.toStdString();
  EXPECT_EQ(test::FilesBelow(copy->folder.path()), before) << "every file untouched, the list kept";
}

// Started with windows (the operator's icon), the same refusal is shown in a message box before the
// process ends: the operator sees why the program does not open. The box waits for its OK, the files
// untouched meanwhile.
TEST_F(RestoreCutTest, WithWindowsARefusedStartSaysWhyInAMessageBox) {
  const auto copy = CutCopy(Renames());
  ASSERT_TRUE(test::RewriteAsTheEarlierVersion(KeptFolder(copy->folder.path()) + "/RESTORE-MOVES.json"));
  const auto before = test::FilesBelow(copy->folder.path());
  QStringList arguments =
      test::HeadlessServerArguments(copy->folder.path(), QLatin1String(kSiteCode), QStringLiteral("CUT"),
                                    PortOffset(), QLatin1String(kClock));
  arguments.removeAll(QStringLiteral("--headless"));
  test::ServerProcess server(QStringLiteral(SI_SERVER_PATH), arguments);
  ASSERT_TRUE(server.waitForLog(QStringLiteral("- shown until the operator closes it"), 180s))
      << server.log().toStdString();
  EXPECT_EQ(server.linesWith(QStringLiteral("si.prompt: The server cannot start: A restore did not end")), 1)
      << server.log().toStdString();
  EXPECT_TRUE(server.running()) << "the box waits for the operator";
  server.stop();
  EXPECT_EQ(test::FilesBelow(copy->folder.path()), before);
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

// A rename fails (a file held open), and the put-back is cut after it made the second name of MainSI's
// kept file: the other copies are still whole beside their files, so the next start finishes the swap.
// That start and the one after it leave no second name beside MainSI.
TEST_F(RestoreCutTest, StartsAfterARestoreCutWhileItPutBackLeaveNoSecondNameOfAKeptFile) {
  const Steps whole = Counted();
  const int mainLocal = whole.renameOf.at(QStringLiteral("MainLocalSI.") + kSiteCode);
  const auto copy = CutCopy(test::Cut{.afterKeep = whole.keeps + 1, .failRename = mainLocal});
  const QString second =
      platform::ResolveUnder(copy->folder.path(), QStringLiteral("MainSI.CUT")) + ".putting-back";
  ASSERT_TRUE(QFileInfo::exists(second)) << "the cut is where the put-back made its second name";
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(testing::Message() << "start " << start);
    const QString log = StartAndStop(copy->folder.path(), false);
    EXPECT_EQ(log.contains(QStringLiteral("the swap is finished")), start == 1) << log.toStdString();
    EXPECT_EQ(Marks(*copy->protocol), AllOf("backup"));
    EXPECT_EQ(Leftovers(copy->folder.path()), std::vector<std::string>{});
  }
}

// A second restore cut over the files of one that did not end leaves two lists over the same files: the
// start settles neither, ends with code 4, names both lists and leaves every file as it is.
TEST_F(RestoreCutTest, TwoListsOverTheSameFilesRefuseTheStartAndTouchNothing) {
  const auto copy = CutCopy(1);
  ASSERT_TRUE(test::CutRestore(Place(copy->folder.path()), backupFolder, kRestoreTime.addSecs(60),
                               {.afterRename = 2}));
  const QStringList lists = tools::RestoreListsLeft(copy->folder.path());
  ASSERT_EQ(lists.size(), 2);
  const auto before = test::FilesBelow(copy->folder.path());
  const auto [exitCode, log] = StartUntilItEndsOrServes(copy->folder.path());
  EXPECT_EQ(exitCode, 4) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("nothing was changed"))) << log.toStdString();
  for (const QString& list : lists)
    EXPECT_TRUE(log.contains(list + "/RESTORE-MOVES.json")) << log.toStdString();
  EXPECT_EQ(test::FilesBelow(copy->folder.path()), before) << "every file untouched, both lists kept";
}

}  // namespace
}  // namespace si::app
