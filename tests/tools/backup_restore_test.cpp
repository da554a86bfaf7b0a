/*
 * Tests the backup catalogue file, the backup and restore of a site's database files, and the
 * backup window's flow around them. Catalogue tests write the file directly and check its 256-byte
 * records; fixture tests back up a temporary program folder into a second folder, change files,
 * restore, and compare every data file with what was there at the backup. Failures are forced
 * through replaced file steps or an interrupted restore, and a last test holds a database
 * connection open across a restore.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <map>

#include "backup_fixture.h"
#include "dao/recordset.h"
#include "database/openers.h"
#include "platform/scripted_prompter.h"
#include "support/database_fixture.h"
#include "support/qt_printers.h"
#include "support/temp_program_folder.h"
#include "tools/backup_catalogue.h"
#include "tools/backup_restore.h"
#include "tools/backup_window_logic.h"
#include "tools/cut_restore.h"

namespace si::tools {
namespace {

using test::BackupTest;
using test::kNow;
using test::RunAction;

TEST(BackupCatalogueTest, RecordsOf256BytesWithTheHeaderFirst) {
  test::TempProgramFolder dir;
  const QString file = dir.path() + "/BAK-KEMB-20240101.ABC";
  EXPECT_FALSE(ListBackupCatalogue(file, 45000).has_value());
  ASSERT_TRUE(AppendBackupCatalogue(file, {"B1", "/x/B1"}, 45000.5));
  ASSERT_TRUE(AppendBackupCatalogue(file, {"B2", "/x/B2"}, 46000));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // A header record and one 256-byte record per entry: 64 bytes of folder name then 192 bytes of
  // folder path, both space-padded.
  ASSERT_EQ(bytes.size(), 3 * 256);
  // The value at the start is the one given when the header was written; the second append's 46000
  // does not replace it.
  EXPECT_EQ(qFromLittleEndian<double>(bytes.constData()), 45000.5) << "written once, with the header";
  EXPECT_EQ(bytes.mid(8, 20), "QOV(R)-BackUpRestore");
  // The count of entries sits as a float at byte 28.
  EXPECT_EQ(qFromLittleEndian<float>(bytes.constData() + 28), 2.0f);
  EXPECT_EQ(bytes.mid(256, 64), QByteArray("B1").leftJustified(64, ' '));
  EXPECT_EQ(bytes.mid(256 + 64, 192), QByteArray("/x/B1").leftJustified(192, ' '));
  EXPECT_EQ(*ListBackupCatalogue(file, 0), (std::vector<CatalogueEntry>{{"B1", "/x/B1"}, {"B2", "/x/B2"}}));

  const QString empty = dir.path() + "/empty.ABC";
  QFile(empty).open(QIODevice::WriteOnly);
  // Listing an empty file writes a header and gives no entries, while a file that does not exist
  // gives nullopt.
  EXPECT_EQ(ListBackupCatalogue(empty, 1)->size(), 0u);
  EXPECT_EQ(QFileInfo(empty).size(), 256) << "an empty catalogue gets its header";
}

// A folder path the record's 192 characters cannot hold (too wide, or outside the code page): the record
// keeps the cut text other readers know, the whole path is read back beside it.
TEST(BackupCatalogueTest, APathItsRecordCannotHoldIsReadBackWhole) {
  test::TempProgramFolder dir;
  const QString file = dir.path() + "/BAK-KEMB-20240101.ABC";
  // 230 w's make the path 234 characters, too wide for the 192-byte field.
  const QString wide = "/" + QString(230, 'w') + "/B1";
  ASSERT_TRUE(AppendBackupCatalogue(file, {"B1", wide}, 45000));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  ASSERT_EQ(bytes.size(), 2 * 256) << "records stay 256 bytes";
  // The record keeps the first 192 Latin-1 characters.
  EXPECT_EQ(bytes.mid(256 + 64, 192), wide.left(192).toLatin1());
  EXPECT_EQ(*ListBackupCatalogue(file, 0), (std::vector<CatalogueEntry>{{"B1", wide}}));
  const QString outsideCodePage = QString::fromUtf8("/x/\u03A9/B1");
  ASSERT_TRUE(AppendBackupCatalogue(file, {"B1", outsideCodePage}, 45000));
  EXPECT_EQ(ListBackupCatalogue(file, 0)->back().folderPath, outsideCodePage);
  EXPECT_EQ(QDir(dir.path()).entryList({"BAK-*.*"}, QDir::Files), QStringList{"BAK-KEMB-20240101.ABC"})
      << "nothing else for the catalogue chooser to offer";

  // The count was not raised (a failed append): the next entry takes that record, and the wide path
  // written for the first no longer belongs to it.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray zero(4, '\0');
  ASSERT_TRUE(f.seek(28));
  ASSERT_EQ(f.write(zero), 4);
  f.close();
  // With the count back at 0, this append writes the first entry record again.
  ASSERT_TRUE(AppendBackupCatalogue(file, {"B2", "/x/B2"}, 45000));
  EXPECT_EQ(ListBackupCatalogue(file, 0)->front(), (CatalogueEntry{"B2", "/x/B2"}));
}

TEST_F(BackupTest, ABackupCopiesTheDataFilesIntoItsOwnFolderAndRecordsIt) {
  std::vector<std::pair<int, int>> steps;
  // The callback gets progress as (done, total); the last step is (4, 4) for the four data files,
  // notes.txt not among them.
  const BackupOutcome first =
      BackUpDatabaseFiles(place(), location.path(), kNow, [&](int n, int m) { steps.emplace_back(n, m); });
  ASSERT_TRUE(first.ok) << first.message.toStdString();
  EXPECT_EQ(first.message, "BackUp is successfully finished.");
  // The folder name is the week's catalogue name plus the date and time to the second.
  EXPECT_EQ(first.folderPath, location.path() + "/BAK-KEMB-20240101-2024-01-05-10-20-30");
  EXPECT_EQ(read(first.folderPath + "/MainSI.ABC"), "main");
  EXPECT_EQ(read(first.folderPath + "/SVRSI/SvTrnSI2024.ABC"), "history");
  EXPECT_FALSE(QFile::exists(first.folderPath + "/SVRSI/notes.txt"));
  EXPECT_EQ(steps.back(), std::make_pair(4, 4));

  const BackupOutcome second = BackUpDatabaseFiles(place(), location.path(), kNow);
  ASSERT_TRUE(second.ok);
  // The second backup in the same second still gets its own folder, and the catalogue in the
  // program folder lists both in order.
  EXPECT_NE(second.folderPath, first.folderPath) << "two backups in one second";
  const auto entries = ListBackupCatalogue(path("BAK-KEMB/BAK-KEMB-20240101.ABC"), 0);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[1].folderPath, second.folderPath);
  EXPECT_EQ((*entries)[0].folderName, "BAK-KEMB-20240101-2024-01-05-10-20-30");
}

TEST_F(BackupTest, RefusalsBeforeAnythingIsCopied) {
  // A full catalogue.
  QDir().mkpath(path("BAK-KEMB"));
  // A header whose count already equals kCatalogueMaxEntries: the backup must be refused before it
  // creates anything in the location.
  QByteArray header(256, '\0');
  qToLittleEndian(static_cast<float>(kCatalogueMaxEntries), header.data() + 28);
  write("BAK-KEMB/BAK-KEMB-20240101.ABC", header);
  BackupOutcome full = BackUpDatabaseFiles(place(), location.path(), kNow);
  EXPECT_FALSE(full.ok);
  EXPECT_TRUE(QDir(location.path()).isEmpty());
  QFile::remove(path("BAK-KEMB/BAK-KEMB-20240101.ABC"));

  // No data folder.
  QDir(path("SvrSI")).removeRecursively();
  const BackupOutcome none = BackUpDatabaseFiles(place(), location.path(), kNow);
  EXPECT_EQ(none.message, "No Data to back up !");
  EXPECT_TRUE(QDir(location.path()).isEmpty());
}

TEST_F(BackupTest, RestorePutsBackTheBackupAndKeepsWhatItLacks) {
  // The backup is taken before the changes, so atBackup has no journal and no 2025 history.
  const auto [backup, atBackup] = backUpThenChange();
  ASSERT_TRUE(backup.ok);
  write("SvrSI/SvTrnSI2025.ABC", "next year");
  // The names inside the chosen folder match in any letter case.
  ASSERT_TRUE(QDir().rename(backup.folderPath + "/SVRSI", backup.folderPath + "/svrsi"));
  ASSERT_TRUE(QDir().rename(backup.folderPath + "/MainLocalSI.ABC", backup.folderPath + "/MAINLOCALSI.abc"));

  const RestoreOutcome restored = RestoreDatabaseFiles(place(), backup.folderPath, kNow.addSecs(60));
  ASSERT_TRUE(restored.ok) << restored.message.toStdString();
  // SvTrnSI2025 has no copy in the backup, so it stays and is named in the message; the journal
  // beside the restored summary is gone.
  EXPECT_EQ(restored.filesKept, QStringList{"SvTrnSI2025.ABC"});
  EXPECT_TRUE(restored.message.startsWith("Restore is successfully finished."));
  EXPECT_TRUE(restored.message.contains("SvTrnSI2025.ABC"));
  auto expected = atBackup;
  expected["SvrSI/SvTrnSI2025.ABC"] = "next year";
  EXPECT_EQ(current(), expected) << "no journal stays beside a restored file";
  // Files replaced are kept in a separate folder, named here with a 0- prefix.
  EXPECT_EQ(read(restored.keptCopy + "/0-MainSI.ABC"), "changed");
}

TEST_F(BackupTest, AFailureAtAnyStepLeavesEveryCurrentFileAsItWas) {
  const BackupOutcome backup = backUpThenChange().backup;
  ASSERT_TRUE(backup.ok);
  const auto before = current();
  struct Case {
    const char* what;
    int failCopy;     // the nth copy fails (0: none)
    int failReplace;  // the nth rename fails
  };
  for (const Case c : {Case{"third copy", 3, 0}, Case{"first swap", 0, 1}, Case{"swap in the middle", 0, 3},
                       Case{"last swap", 0, 5}}) {
    // copy and replace wrap the real steps and fail on their nth call, copy by giving nullopt and
    // replace by giving false.
    FileSteps steps = SystemFileSteps();
    int copies = 0;
    int replaces = 0;
    const FileSteps real = steps;
    steps.copy = [&](const QString& a, const QString& b) {
      return ++copies != c.failCopy ? real.copy(a, b) : std::nullopt;
    };
    steps.replace = [&](const QString& a, const QString& b) {
      return ++replaces != c.failReplace && real.replace(a, b);
    };
    const RestoreOutcome outcome = RestoreDatabaseFiles(place(), backup.folderPath, kNow, {}, steps);
    EXPECT_FALSE(outcome.ok) << c.what;
    EXPECT_EQ(outcome.message, "Some files may not be closed. Restore is failed.") << c.what;
    // At every failure point, whether during copying or in the middle of the renames, the current
    // files must match before exactly.
    EXPECT_EQ(current(), before) << c.what;
  }
  // A backup without its MainSI copy: nothing is touched.
  QFile::remove(backup.folderPath + "/MainSI.ABC");
  EXPECT_FALSE(RestoreDatabaseFiles(place(), backup.folderPath, kNow).ok);
  EXPECT_EQ(current(), before);
  // A blank selection and a folder that does not exist are refused with their own messages.
  EXPECT_EQ(RestoreDatabaseFiles(place(), "  ", kNow).message,
            "You have selected nothing to restore.\r\nPlease make sure your selection is done.");
  EXPECT_EQ(RestoreDatabaseFiles(place(), location.path() + "/none", kNow).message, "No Data to Restore !");
}

TEST_F(BackupTest, TheWindowBacksUpToItsLocationAndRestoresTheSelectedEntry) {
  platform::ScriptedPrompter prompter;
  // An empty third field in the place makes Load show the INFO-CENTER-ADDRESS message and disable
  // the action.
  BackupWindowLogic noWeek({program.path(), "ABC", ""}, prompter, [] { return kNow; });
  noWeek.Load();
  EXPECT_FALSE(noWeek.actionEnabled());
  EXPECT_EQ(prompter.shown().back().text, "You must  properly set your 'INFO-CENTER-ADDRESS' to continue.");

  BackupWindowLogic window(place(), prompter, [] { return kNow; });
  window.Load();
  EXPECT_TRUE(window.actionEnabled());
  EXPECT_EQ(window.locationText(), path("BAK-KEMB/BAK-KEMB-20240101.ABC"));
  EXPECT_FALSE(window.entries().has_value()) << "no catalogue yet";
  // No at the prompt leaves no folder in BAK-KEMB.
  prompter.script(platform::Button::No);
  RunAction(window);
  EXPECT_TRUE(QDir(path("BAK-KEMB")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

  prompter.script(platform::Button::Yes);
  RunAction(window);
  EXPECT_EQ(prompter.shown().back().text, "BackUp is successfully finished.");
  // After a successful backup the window reports kClosed, lists the new entry and selects it.
  EXPECT_EQ(window.status(), BackupWindowLogic::kClosed);
  ASSERT_TRUE(window.entries().has_value());
  ASSERT_EQ(window.entries()->size(), 1u);
  EXPECT_EQ(window.selectedRow(), 0);

  restoreFromWeekCatalogue(window, prompter, 0);
  EXPECT_EQ(prompter.shown().back().text, "Restore is successfully finished.");
  EXPECT_EQ(read(path("MainSI.ABC")), "main");
  EXPECT_EQ(prompter.unexpected(), 0);
}

// Until a start has settled a restore left unsettled, the files may be a mix: the window makes neither a
// backup of them nor a second restore over them, and says why.
TEST_F(BackupTest, TheWindowMakesNoBackupOrRestoreWhileARestoreIsLeftToSettle) {
  const BackupOutcome backup = backUpThenChange().backup;
  ASSERT_TRUE(backup.ok);
  // CutRestore stops a restore after its first rename, leaving the files mixed; cut and backups
  // record every file so the end can show nothing changed.
  ASSERT_TRUE(test::CutRestore(place(), backup.folderPath, kNow, {.afterRename = 1}));
  const auto cut = test::FilesBelow(program.path());
  const auto backups = test::FilesBelow(location.path());
  for (const auto mode : {BackupWindowLogic::Mode::BackUp, BackupWindowLogic::Mode::Restore}) {
    platform::ScriptedPrompter prompter;
    BackupWindowLogic window(place(), prompter, [] { return kNow; });
    window.Load();
    window.ChooseLocation(location.path());
    window.SetMode(mode);
    window.ChooseCatalogue(path("BAK-KEMB/BAK-KEMB-20240101.ABC"));
    window.SelectRow(0);
    RunAction(window);
    // In either mode the only prompt is kRestoreToSettle: no confirmation is asked and the action
    // is turned off.
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().back().text, BackupWindowLogic::kRestoreToSettle);
    EXPECT_FALSE(window.actionEnabled());
    EXPECT_EQ(prompter.unexpected(), 0) << "nothing asked";
  }
  EXPECT_EQ(test::FilesBelow(program.path()), cut);
  EXPECT_EQ(test::FilesBelow(location.path()), backups);
}

// Locations a backup may be written to: each is restored from its catalogue entry, read by the stored
// path exactly.
struct Location {
  const char* name;
  // An empty folder stands for a name padded so that the location path is 200 characters.
  QString folder;  // below the location's temporary folder
  // A decoy backup (same folder name, other files) where a misread path would lead; empty: none.
  QString decoy;
};

class BackupLocationTest : public BackupTest, public ::testing::WithParamInterface<Location> {};

TEST_P(BackupLocationTest, ABackupRestoresFromItsCatalogueEntry) {
  QString folder = GetParam().folder;
  // The location, a slash and this name make 200 characters; with the 38-character backup folder
  // part after them the path is far wider than the 192-byte record field.
  if (folder.isEmpty()) folder = QString(200 - location.path().size() - 1, 'L');
  const QString far = location.path() + "/" + folder;
  ASSERT_TRUE(QDir().mkpath(far));
  if (!GetParam().decoy.isEmpty()) {
    // The decoy has the same backup folder name with decoy contents, so a restore that read the
    // wrong path would put decoy into the files and current() would differ.
    const QString decoy = location.path() + "/" + GetParam().decoy + "/BAK-KEMB-20240101-2024-01-05-10-20-30";
    ASSERT_TRUE(QDir().mkpath(decoy + "/SVRSI"));
    for (const char* file : {"/MainSI.ABC", "/MainLocalSI.ABC", "/SVRSI/SvrSumSI.ABC"}) {
      QFile out(decoy + file);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write("decoy");
    }
  }
  platform::ScriptedPrompter prompter;
  BackupWindowLogic window(place(), prompter, [] { return kNow; });
  window.Load();
  window.ChooseLocation(far);
  prompter.script(platform::Button::Yes);
  RunAction(window);
  ASSERT_EQ(prompter.shown().back().text, "BackUp is successfully finished.");
  const auto atBackup = current();

  write("SvrSI/SvrSumSI.ABC", "changed summary");
  restoreFromWeekCatalogue(window, prompter, 0);
  EXPECT_EQ(prompter.shown().back().text, "Restore is successfully finished.");
  ASSERT_TRUE(window.entries().has_value());
  ASSERT_EQ(window.entries()->size(), 1u);
  // The entry holds the whole path, including a backslash or a character outside the code page.
  EXPECT_EQ(window.entries()->front().folderPath, far + "/BAK-KEMB-20240101-2024-01-05-10-20-30");
  EXPECT_EQ(current(), atBackup);
  EXPECT_EQ(prompter.unexpected(), 0);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Locations, BackupLocationTest,
    ::testing::Values(Location{"ALongPath", {}, {}},
                      // "\" is a character of a folder name here, not a separator.
                      Location{"AFolderNamedWithABackslash", "back\\up", {}},
                      Location{"ABackslashFolderBesideTheFolderItsPathWouldBeMisreadAs", "back\\up",
                               "back/up"},
                      Location{"AFolderNameOutsideTheCodePage", QString::fromUtf8("\u03A9-backups"), {}}),
    [](const ::testing::TestParamInfo<Location>& info) { return std::string(info.param.name); });

TEST_F(BackupTest, AfterABackupElsewhereTheWindowShowsTheCatalogueItWroteWithTheNewEntrySelected) {
  platform::ScriptedPrompter prompter;
  BackupWindowLogic window(place(), prompter, [] { return kNow; });
  window.Load();
  for (int i = 0; i < 2; ++i) {
    window.ChooseLocation(location.path());
    // locationText names a catalogue in the chosen location, yet after the backup the window shows
    // the program folder's week catalogue, where the entry was written.
    EXPECT_EQ(window.locationText(), location.path() + "/BAK-KEMB-20240101.ABC");
    prompter.script(platform::Button::Yes);
    RunAction(window);
    ASSERT_EQ(prompter.shown().back().text, "BackUp is successfully finished.");
    EXPECT_EQ(window.shownCatalogue(), path("BAK-KEMB/BAK-KEMB-20240101.ABC"));
    EXPECT_EQ(window.locationText(), location.path() + "/BAK-KEMB-20240101.ABC") << "the next goes there too";
    ASSERT_TRUE(window.entries().has_value()) << "backup " << i + 1;
    ASSERT_EQ(window.entries()->size(), static_cast<std::size_t>(i + 1));
    // Each backup adds one entry and selects it, so row i after backup i + 1.
    EXPECT_EQ(window.selectedRow(), i);
    EXPECT_TRUE(window.entries()->back().folderPath.startsWith(location.path() + "/BAK-KEMB-20240101-"));
  }
}

// Something may open a database file while the window is open (a start-up or a request resumed by the
// end of its wait). That connection is closed before the restore moves the file aside: no reader of the
// process is left on the file as it was.
TEST(BackupWindowFilesTest, NoConnectionOfTheProcessOutlivesARestore) {
  test::DatabaseFixture f;
  // Each call opens the summary file anew through the fixture's protocol.
  const auto summary = [&] { return f.protocol->Open(database::FileOpeners::SvrSumSI()); };
  // Replaces the Marks table with a single row naming whose state the summary holds.
  const auto setMark = [&](const QString& whose) {
    auto db = summary();
    ASSERT_TRUE(db.ok());
    if (*db->tableExists("Marks")) {
      ASSERT_TRUE(db->dropTable("Marks").ok());
    }
    ASSERT_TRUE(db->execute("CREATE TABLE Marks (Whose TEXT(20))").ok());
    auto rs = db->openRecordset("Marks");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(rs->setValue("Whose", dao::Value::text(whose)).ok());
    ASSERT_TRUE(rs->update().ok());
  };
  // Reads the first mark back, or <unreadable> when the file, table or row cannot be read.
  const auto mark = [&] {
    auto db = summary();
    auto rs = db.ok() ? db->openRecordset("Marks") : dao::Result<dao::Recordset>(db.error());
    return rs.ok() && !rs->eof() ? rs->value(0)->toTextOr() : QStringLiteral("<unreadable>");
  };
  // MainSI and MainLocalSI are opened as well, so connections exist to those files too.
  for (const database::DataFile& file :
       {database::FileOpeners::MainSI(), database::FileOpeners::MainLocalSI()})
    ASSERT_TRUE(f.protocol->Open(file).ok());
  setMark("backup");

  platform::ScriptedPrompter prompter;
  BackupWindowLogic window({f.folder.path(), "ABC", "20240101"}, prompter, [] { return kNow; });
  // The hook the window calls to close connections before the restore; here it closes all of the
  // fixture engine's databases.
  window.closeDatabases = [&] { f.engine.closeAll(); };
  window.Load();
  prompter.script(platform::Button::Yes);
  RunAction(window);
  ASSERT_EQ(prompter.shown().back().text, "BackUp is successfully finished.");
  setMark("site");

  // held stays open on the summary with the site mark while the restore runs.
  auto held = summary();
  ASSERT_TRUE(held.ok());
  window.SetMode(BackupWindowLogic::Mode::Restore);
  window.ChooseCatalogue(f.folder.file("BAK-KEMB/BAK-KEMB-20240101.ABC"));
  window.SelectRow(0);
  prompter.script(platform::Button::Yes);
  RunAction(window);
  ASSERT_EQ(prompter.shown().back().text, "Restore is successfully finished.");
  // The held connection was closed, and a fresh open reads the backup's mark, so the restored file
  // is the one read.
  EXPECT_FALSE(held->isOpen());
  EXPECT_EQ(mark(), "backup");
  EXPECT_EQ(prompter.unexpected(), 0);
}

}  // namespace
}  // namespace si::tools
