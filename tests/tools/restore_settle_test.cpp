#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <map>
#include <optional>

#include "backup_fixture.h"
#include "support/qt_printers.h"
#include "support/temp_program_folder.h"
#include "tools/cut_restore.h"
#include "tools/restore_moves.h"

// What a start does with the lists of restores that did not end, before it opens any file.
namespace si::tools {
namespace {

using test::BackupTest;
using test::kNow;

// A restore whose process died at some step, then what the next start does before it opens anything: the
// files are the backup's (the swap finished) or as they were (put back), never a mix. A start on a copy of
// the folder (`cp -a`, other inodes) decides the same. When the files on the disk prove neither, nothing
// is touched, the list stays and the start is refused. No file kept before the restore is ever removed.
TEST_F(BackupTest, ARestoreThatDidNotEndIsSettledWholeBeforeTheNextStartOpensAFile) {
  const auto [backup, atBackup] = backUpThenChange();
  ASSERT_TRUE(backup.ok);
  const auto before = current();
  enum class End { Finished, PutBack, Refused };
  enum class Start { OnTheSite, OnACopy };
  struct Case {
    const char* what;
    test::Cut cut;
    QStringList lost;  // removed after the cut; "kept/" names a file of the pre-restore folder
    End end;
    Start start = Start::OnTheSite;
    QStringList shortened = {};  // cut to half their length after the cut
    bool earlierList = false;    // the list as the earlier version wrote it: identities, no sums
  };
  // The renames in order: MainSI, MainLocalSI, SvTrnSI2024, the summary's journal aside, SvrSumSI.
  for (const Case& c : {
           Case{"during the copies", {.beforeCopy = 2}, {}, End::PutBack},
           Case{"before the first rename", {.afterRename = 0}, {}, End::Finished},
           Case{"after the first rename", {.afterRename = 1}, {}, End::Finished},
           Case{"between a journal and its file", {.afterRename = 4}, {}, End::Finished},
           Case{"after the last rename", {.afterRename = 5}, {}, End::Finished},
           Case{"a copy beside its target lost",
                {.afterRename = 1},
                {"MainLocalSI.ABC.restoring"},
                End::PutBack},
           Case{"the copy beside a journal's file lost",
                {.afterRename = 4},
                {"SvrSI/SvrSumSI.ABC.restoring"},
                End::PutBack},
           Case{"a copy and a replaced file's kept content lost",
                {.afterRename = 1},
                {"MainLocalSI.ABC.restoring", "kept/0-MainSI.ABC"},
                End::Refused},
           Case{"a copy beside its target not whole",
                {.afterRename = 1},
                {},
                End::PutBack,
                Start::OnTheSite,
                {"SvrSI/SvrSumSI.ABC.restoring"}},
           Case{"a replaced file changed after the cut",
                {.afterRename = 1},
                {},
                End::Refused,
                Start::OnTheSite,
                {"MainSI.ABC"}},
           Case{"during the copies, on a copy", {.beforeCopy = 2}, {}, End::PutBack, Start::OnACopy},
           Case{"before the first rename, on a copy", {.afterRename = 0}, {}, End::Finished, Start::OnACopy},
           Case{"after the first rename, on a copy", {.afterRename = 1}, {}, End::Finished, Start::OnACopy},
           Case{"between a journal and its file, on a copy",
                {.afterRename = 4},
                {},
                End::Finished,
                Start::OnACopy},
           Case{"after the last rename, on a copy", {.afterRename = 5}, {}, End::Finished, Start::OnACopy},
           Case{"a copy beside its target lost, on a copy",
                {.afterRename = 1},
                {"MainLocalSI.ABC.restoring"},
                End::PutBack,
                Start::OnACopy},
           Case{"an earlier version's list, cut during the copies",
                {.beforeCopy = 2},
                {},
                End::PutBack,
                Start::OnACopy,
                {},
                true},
           Case{"an earlier version's list, cut before its first rename",
                {.afterRename = 0},
                {},
                End::PutBack,
                Start::OnACopy,
                {},
                true},
           Case{"an earlier version's list, cut after a rename",
                {.afterRename = 1},
                {},
                End::Refused,
                Start::OnACopy,
                {},
                true},
           // A rename fails (a file held open) and the put-back is cut after the second name of the kept
           // file it puts back first: the other copies are still whole beside their files.
           Case{"cut while putting back after a failed rename",
                {.afterKeep = 5, .failRename = 2},
                {},
                End::Finished},
           Case{"cut while putting back after a failed rename, a copy lost",
                {.afterKeep = 5, .failRename = 2},
                {"SvrSI/SvrSumSI.ABC.restoring"},
                End::PutBack},
       }) {
    test::TempProgramFolder cutSite;
    for (const auto& [name, bytes] : before) writeIn(cutSite.path(), name, bytes);
    ASSERT_TRUE(test::CutRestore({cutSite.path(), "ABC", "20240101"}, backup.folderPath, kNow, c.cut))
        << c.what;
    test::TempProgramFolder copy;
    const QString site = c.start == Start::OnTheSite ? cutSite.path() : copy.path();
    if (c.start == Start::OnACopy) {
      ASSERT_TRUE(test::CopyAsTheOperatorDoes(cutSite.path(), site)) << c.what;
    }
    const QString kept = keptFolder(site);
    for (QString name : c.lost) {
      name.replace("kept/", kept + "/");
      ASSERT_TRUE(QFile::remove(QDir(site).filePath(name))) << c.what << " " << name.toStdString();
    }
    for (const QString& name : c.shortened) {
      QFile file(QDir(site).filePath(name));
      ASSERT_TRUE(file.resize(file.size() / 2)) << c.what << " " << name.toStdString();
    }
    if (c.earlierList) {
      ASSERT_TRUE(test::RewriteAsTheEarlierVersion(kept + "/RESTORE-MOVES.json")) << c.what;
    }
    const auto cut = current(site);
    const auto keptBefore = keptFiles(kept);

    const std::vector<UnsettledRestore> unsettled = SettleInterruptedRestores(site, "ABC");
    EXPECT_EQ(unsettled.size(), c.end == End::Refused ? 1u : 0u) << c.what;
    const QStringList lists = QDir(kept).entryList({"RESTORE-MOVES*"}, QDir::Files);
    if (!unsettled.empty()) {
      // The operator is told where the list and the files as they were are.
      const QString text = UnsettledRestoreText(site, unsettled);
      for (const QString& place : {site, kept, kept + "/RESTORE-MOVES.json"})
        EXPECT_TRUE(text.contains(place)) << c.what << ": " << text.toStdString();
    }
    switch (c.end) {
      case End::Finished:
        EXPECT_EQ(current(site), atBackup) << c.what;
        break;
      case End::PutBack:
        EXPECT_EQ(current(site), before) << c.what;
        break;
      case End::Refused:
        EXPECT_EQ(current(site), cut) << c.what;
        break;
    }
    EXPECT_EQ(lists.size(), c.end == End::Refused ? 1 : 0) << c.what;
    expectNoKeptFileRemoved(site, kept, keptBefore, c.what);
    const auto keptAfter = keptFiles(kept);
    // Each of the site's own files is in its place or in the pre-restore folder (unless the case took it).
    const bool keptLost = !c.lost.filter("kept/").isEmpty();
    for (const auto& [name, bytes] : keptLost ? decltype(before){} : before) {
      const auto now = current(site);
      bool found = now.count(name) && now.at(name) == bytes;
      for (const auto& [keptName, keptBytes] : keptAfter) found = found || keptBytes == bytes;
      EXPECT_TRUE(found) << c.what << ": the site's " << name.toStdString() << " is gone";
    }
    EXPECT_EQ(SettleInterruptedRestores(site, "ABC").size(), unsettled.size()) << c.what << ": settled once";
  }
}

// A start cut during its own settle, at any of its file steps, leaves what the next start settles whole
// the same way; no kept file is lost on the way.
TEST_F(BackupTest, AStartCutDuringItsSettleLeavesWhatTheNextStartSettlesWhole) {
  const auto [backup, atBackup] = backUpThenChange();
  ASSERT_TRUE(backup.ok);
  const auto before = current();
  struct Case {
    const char* what;
    test::Cut cut;
    QStringList lost;
    std::map<QString, QByteArray> settled;
  };
  for (const Case& c : {Case{"finishing the swap", {.afterRename = 1}, {}, atBackup},
                        Case{"putting back", {.afterRename = 4}, {"SvrSI/SvrSumSI.ABC.restoring"}, before}}) {
    test::TempProgramFolder cutSite;
    for (const auto& [name, bytes] : before) writeIn(cutSite.path(), name, bytes);
    ASSERT_TRUE(test::CutRestore({cutSite.path(), "ABC", "20240101"}, backup.folderPath, kNow, c.cut))
        << c.what;
    for (const QString& name : c.lost) ASSERT_TRUE(QFile::remove(cutSite.path() + "/" + name)) << c.what;
    int steps = 0;
    {
      test::TempProgramFolder whole;
      ASSERT_TRUE(test::CopyAsTheOperatorDoes(cutSite.path(), whole.path()));
      FileSteps counted = SystemFileSteps();
      for (auto* step : {&counted.replace, &counted.keep}) {
        *step = [&steps, real = *step](const QString& from, const QString& to) {
          ++steps;
          return real(from, to);
        };
      }
      ASSERT_TRUE(SettleInterruptedRestores(whole.path(), "ABC", counted).empty()) << c.what;
      EXPECT_EQ(current(whole.path()), c.settled) << c.what;
    }
    ASSERT_GE(steps, 3) << c.what;
    for (int step = 0; step < steps; ++step) {
      SCOPED_TRACE(testing::Message() << c.what << ", cut after step " << step << " of " << steps);
      test::TempProgramFolder site;
      ASSERT_TRUE(test::CopyAsTheOperatorDoes(cutSite.path(), site.path()));
      const auto keptBefore = keptFiles(keptFolder(site.path()));
      ASSERT_TRUE(test::CutSettle(site.path(), "ABC", step));
      EXPECT_TRUE(SettleInterruptedRestores(site.path(), "ABC").empty());
      EXPECT_EQ(current(site.path()), c.settled);
      expectNoKeptFileRemoved(site.path(), keptFolder(site.path()), keptBefore, c.what);
    }
  }
}

// The list of a restore as a start finds it, to be changed as a damaged or altered list may be.
QJsonObject ReadList(const QString& file) {
  QFile in(file);
  return in.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(in.readAll()).object() : QJsonObject();
}

bool WriteList(const QString& file, const QJsonObject& list) {
  QFile out(file);
  return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(QJsonDocument(list).toJson()) > 0;
}

// A list is a file like any other: damaged or altered, it may name any path. A start takes from it only
// which of the site's own files a restore replaced, each once, and makes every other name itself; a list
// that names anything else is refused, and no file inside the program folder or outside it is touched.
TEST_F(BackupTest, AStartTakesFromAListOnlyTheSitesOwnFiles) {
  const BackupOutcome backup = backUpThenChange().backup;
  ASSERT_TRUE(backup.ok);
  const auto before = current();
  using Moves = QJsonArray;
  struct Case {
    const char* what;
    std::function<void(Moves& moves, const QString& outside)> alter;
    std::function<void(QJsonObject& list)> alterList = {};
  };
  const auto set = [](Moves& moves, int i, const char* field, const QJsonValue& value) {
    QJsonObject move = moves[i].toObject();
    move[field] = value;
    moves[i] = move;
  };
  const auto retarget = [&](Moves& moves, int i, const QString& target) {
    set(moves, i, "target", target);
    set(moves, i, "temporary", target + ".restoring");
  };
  // The moves in order: MainSI, MainLocalSI, SvTrnSI2024, SvrSumSI.
  const Case cases[] = {
      {"a file above the program folder", [&](Moves& m, const QString&) { retarget(m, 0, "../outside/x"); }},
      {"a file by its absolute path",
       [&](Moves& m, const QString& outside) { retarget(m, 0, outside + "/x"); }},
      {"a path through the data folder and out",
       [&](Moves& m, const QString&) { retarget(m, 2, "SvrSI/../../outside/x"); }},
      {"MainSI twice, the second time with MainLocalSI's kept file",
       [&](Moves& m, const QString&) { retarget(m, 1, "MainSI.ABC"); }},
      {"a file named twice in another letter case",
       [&](Moves& m, const QString&) { retarget(m, 1, "mainsi.abc"); }},
      {"a file of the data folder that is not the site's",
       [&](Moves& m, const QString&) { retarget(m, 2, "SvrSI/notes.txt"); }},
      {"a file of the site's extension outside the data folder",
       [&](Moves& m, const QString&) { retarget(m, 2, "BAK-KEMB/BAK-KEMB-20240101.ABC"); }},
      {"a copy outside the folder",
       [&](Moves& m, const QString&) { set(m, 2, "temporary", "../outside/x"); }},
      {"a kept file outside the folder",
       [&](Moves& m, const QString&) { set(m, 0, "kept", "../outside/x"); }},
      {"another file's kept file",
       [&](Moves& m, const QString&) { set(m, 0, "kept", m[1].toObject()["kept"]); }},
      {"MainSI's kept file left out", [&](Moves& m, const QString&) { set(m, 0, "kept", ""); }},
      {"a kept file that is not a name", [&](Moves& m, const QString&) { set(m, 0, "kept", 0); }},
      {"a journal set aside outside the folder",
       [&](Moves& m, const QString&) {
         set(m, 3, "journals", QJsonArray{QJsonArray{"SvrSI/SvrSumSI.ABC-journal", "../outside/x"}});
       }},
      {"a journal that is another file",
       [&](Moves& m, const QString&) {
         set(m, 3, "journals", QJsonArray{QJsonArray{"MainSI.ABC", "../outside/x"}});
       }},
      {"no file at all", [&](Moves& m, const QString&) { m = Moves(); }},
      // On a disk that tells letter cases apart, another file than the one the server opens.
      {"MainSI in other letters, without its kept file",
       [&](Moves& m, const QString&) {
         retarget(m, 0, "mainsi.abc");
         set(m, 0, "kept", "");
         set(m, 0, "journals", QJsonArray());
       }},
      {"the data folder in other letters",
       [&](Moves& m, const QString&) { retarget(m, 3, "SVRSI/SvrSumSI.ABC"); }},
      {"whether the copies were whole said as a text", [](Moves&, const QString&) {},
       [](QJsonObject& list) { list["copied"] = "true"; }},
      {"whether the copies were whole left out", [](Moves&, const QString&) {},
       [](QJsonObject& list) { list.remove("copied"); }},
      // Only a list written after its copies names kept files and sums.
      {"said to be written before its copies, naming its kept files and sums", [](Moves&, const QString&) {},
       [](QJsonObject& list) { list["copied"] = false; }},
      {"said to be written before its copies, naming only its sums",
       [&](Moves& m, const QString&) {
         for (int i = 0; i < m.size(); ++i) set(m, i, "kept", "");
       },
       [](QJsonObject& list) { list["copied"] = false; }},
  };
  for (const Case& c : cases) {
    test::TempProgramFolder root;
    const QString site = root.path() + "/site";
    const QString outside = root.path() + "/outside";
    for (const auto& [name, bytes] : before) writeIn(site, name, bytes);
    for (const char* name : {"/x", "/x.restoring", "/x-journal"}) writeIn(outside, name, "outside");
    // Cut after its first rename: a settle would finish the swap with the copies beside their files.
    ASSERT_TRUE(test::CutRestore({site, "ABC", "20240101"}, backup.folderPath, kNow, {.afterRename = 1}))
        << c.what;
    const QString listFile = keptFolder(site) + "/RESTORE-MOVES.json";
    QJsonObject list = ReadList(listFile);
    QJsonArray moves = list["moves"].toArray();
    ASSERT_EQ(moves.size(), 4) << c.what;
    c.alter(moves, outside);
    list["moves"] = moves;
    if (c.alterList) c.alterList(list);
    ASSERT_TRUE(WriteList(listFile, list)) << c.what;
    const auto everything = test::FilesBelow(root.path());

    const std::vector<UnsettledRestore> unsettled = SettleInterruptedRestores(site, "ABC");
    ASSERT_EQ(unsettled.size(), 1u) << c.what;
    EXPECT_TRUE(unsettled[0].why.startsWith("The list of its moves is not taken"))
        << c.what << ": " << unsettled[0].why.toStdString();
    const QString text = UnsettledRestoreText(site, unsettled);
    EXPECT_TRUE(text.contains(listFile)) << c.what << ": " << text.toStdString();
    EXPECT_TRUE(text.contains("nothing was changed")) << c.what;
    EXPECT_EQ(test::FilesBelow(root.path()), everything)
        << c.what << ": every file inside and outside as it was";
  }
}

// A start judges every list before it acts on any: when one cannot be settled, the others are left as
// they are too, and the start says nothing was changed. Two lists over the same files (a restore cut over
// the files of another that did not end) are not settled by a start.
TEST_F(BackupTest, EveryListIsJudgedBeforeAnyIsActedOn) {
  const auto [first, before, later] = backUpTwice();
  ASSERT_TRUE(first.backup.ok && later.ok);
  const auto& [backup, atBackup] = first;

  struct Case {
    const char* what;
    bool unreadableSecond;  // else a second restore cut over the first one's files
  };
  for (const Case& c : {Case{"two restores over the same files", false},
                        Case{"a list that can be settled beside one that cannot be read", true}}) {
    test::TempProgramFolder site;
    for (const auto& [name, bytes] : before) writeIn(site.path(), name, bytes);
    ASSERT_TRUE(
        test::CutRestore({site.path(), "ABC", "20240101"}, backup.folderPath, kNow, {.afterRename = 1}))
        << c.what;
    const QString first = keptFolder(site.path());
    QString second = site.path() + "/BAK-KEMB/PRE-RESTORE-2024-01-05-10-30-00";
    if (c.unreadableSecond) {
      writeIn(second, "RESTORE-MOVES.json", "{\"moves\": [");
    } else {
      ASSERT_TRUE(test::CutRestore({site.path(), "ABC", "20240101"}, later.folderPath, kNow.addSecs(570),
                                   {.afterRename = 2}))
          << c.what;
    }
    ASSERT_EQ(RestoreListsLeft(site.path()), (QStringList{first, second})) << c.what;
    const auto everything = test::FilesBelow(site.path());

    const std::vector<UnsettledRestore> unsettled = SettleInterruptedRestores(site.path(), "ABC");
    EXPECT_EQ(unsettled.size(), c.unreadableSecond ? 1u : 2u) << c.what;
    const QString text = UnsettledRestoreText(site.path(), unsettled);
    EXPECT_TRUE(text.contains("nothing was changed")) << c.what;
    EXPECT_TRUE(text.contains(second + "/RESTORE-MOVES.json")) << c.what << ": " << text.toStdString();
    EXPECT_EQ(test::FilesBelow(site.path()), everything) << c.what << ": nothing touched";

    if (c.unreadableSecond) {
      // Once the operator has taken the unreadable list away, the next start settles the other.
      ASSERT_TRUE(QDir(second).removeRecursively());
      EXPECT_TRUE(SettleInterruptedRestores(site.path(), "ABC").empty());
      EXPECT_EQ(current(site.path()), atBackup);
    }
  }
}

// A start refused for a list it cannot settle tells the operator, file by file, how to put the files back:
// which kept file goes back to which file, which file the backup added and has no kept file, and which
// file is already its kept file (a file the restore had not replaced yet, or one already put back), not
// to be copied over itself. Doing so, and removing the copies and the list, gives the files as they were,
// and the next start serves them.
TEST_F(BackupTest, ARefusedStartSaysWhichKeptFileGoesBackWhere) {
  write("SvrSI/SvTrnSI2023.ABC", "an earlier year");
  const BackupOutcome backup = backUpThenChange().backup;
  ASSERT_TRUE(backup.ok);
  ASSERT_TRUE(QFile::remove(path("SvrSI/SvTrnSI2023.ABC")));
  const auto before = current();
  // The renames: MainSI, MainLocalSI, SvTrnSI2023 (the backup's own), SvTrnSI2024, the summary's journal
  // aside, then the summary's fails; the put-back renames the second name of MainSI's kept file over it,
  // and the process dies there.
  ASSERT_TRUE(test::CutRestore(place(), backup.folderPath, kNow, {.afterRename = 7, .failRename = 6}));
  write("MainLocalSI.ABC", "changed after the cut");
  const QString kept = keptFolder(program.path());

  const std::vector<UnsettledRestore> unsettled = SettleInterruptedRestores(program.path(), "ABC");
  ASSERT_EQ(unsettled.size(), 1u);
  EXPECT_EQ(unsettled[0].why,
            "These files are neither the backup's nor as they were before it: MainLocalSI.ABC.");
  const QStringList lines = unsettled[0].putBackByHand;
  EXPECT_EQ(
      lines,
      (QStringList{
          path("MainSI.ABC") + " is already its kept file " + kept + "/0-MainSI.ABC: leave it.",
          kept + "/1-MainLocalSI.ABC goes back to " + path("MainLocalSI.ABC") + ".",
          path("SvrSI/SvTrnSI2023.ABC") + " was added by the backup and has no kept file: remove it.",
          kept + "/3-SvTrnSI2024.ABC goes back to " + path("SvrSI/SvTrnSI2024.ABC") + ".",
          path("SvrSI/SvrSumSI.ABC") + " is already its kept file " + kept + "/4-SvrSumSI.ABC: leave it.",
          kept + "/SvrSumSI.ABC-journal goes back to " + path("SvrSI/SvrSumSI.ABC-journal") + ".",
      }));
  const QString text = UnsettledRestoreText(program.path(), unsettled);
  for (const QString& line : lines) EXPECT_TRUE(text.contains(line)) << text.toStdString();

  // The operator does as the text says; the next start serves the files as they were.
  EXPECT_EQ(test::FollowByHand(program.path(), text), QStringList());
  EXPECT_EQ(current(), before);
  EXPECT_TRUE(SettleInterruptedRestores(program.path(), "ABC").empty());
}

// Whatever refused the start, its text followed by hand gives back the site's files as they were before
// the first restore that did not end. A list written before its copies left every file as it was; where
// two lists name the same files, each goes back from what the earlier restore kept, never from what the
// later one kept of the earlier one's copies, and no line removes a file only the site holds.
TEST_F(BackupTest, ARefusedStartFollowedByHandGivesBackTheSitesFiles) {
  const auto [first, before, later] = backUpTwice();
  ASSERT_TRUE(first.backup.ok && later.ok);
  const BackupOutcome& backup = first.backup;

  struct Case {
    const char* what;
    test::Cut first;
    std::optional<test::Cut> second;  // a second restore over the files, ten minutes later
    bool unreadableBeside = false;
    bool copiesStay = false;  // the settle cannot remove a copy beside its file
    bool laterKept = false;   // the second restore kept files, which are not the site's
  };
  const Case cases[] = {
      {"a restore cut during its copies whose settle cannot remove a copy",
       {.beforeCopy = 3},
       std::nullopt,
       false,
       true},
      {"a restore cut during its copies beside a list that cannot be read",
       {.beforeCopy = 3},
       std::nullopt,
       true},
      {"two restores cut after their first and second renames",
       {.afterRename = 1},
       test::Cut{.afterRename = 2},
       false,
       false,
       true},
      {"two restores, the second cut during its copies", {.afterRename = 1}, test::Cut{.beforeCopy = 2}},
      {"two restores, the first cut during its copies", {.beforeCopy = 3}, test::Cut{.afterRename = 1}},
      // The first set the summary's journal aside; the second replaced every file.
      {"two restores, the first cut between a journal and its file",
       {.afterRename = 4},
       test::Cut{.afterRename = 4},
       false,
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempProgramFolder site;
    for (const auto& [name, bytes] : before) writeIn(site.path(), name, bytes);
    ASSERT_TRUE(test::CutRestore({site.path(), "ABC", "20240101"}, backup.folderPath, kNow, c.first));
    if (c.second) {
      ASSERT_TRUE(
          test::CutRestore({site.path(), "ABC", "20240101"}, later.folderPath, kNow.addSecs(600), *c.second));
    }
    if (c.unreadableBeside)
      writeIn(site.path() + "/BAK-KEMB/PRE-RESTORE-2024-01-05-10-40-00", "RESTORE-MOVES.json", "{");
    FileSteps steps = SystemFileSteps();
    if (c.copiesStay) {
      steps.remove = [real = steps.remove](const QString& path) {
        return !path.endsWith(".restoring") && real(path);
      };
    }

    const std::vector<UnsettledRestore> unsettled = SettleInterruptedRestores(site.path(), "ABC", steps);
    ASSERT_FALSE(unsettled.empty());
    EXPECT_EQ(unsettled[0].touched, c.copiesStay);
    if (c.copiesStay) {
      EXPECT_EQ(unsettled[0].why,
                "The copies beside these files cannot be removed: MainSI.ABC, MainLocalSI.ABC.");
    }
    const QString text = UnsettledRestoreText(site.path(), unsettled);
    EXPECT_EQ(text.contains("was kept by a later restore and is not the site's: leave it."), c.laterKept)
        << text.toStdString();
    EXPECT_EQ(test::FollowByHand(site.path(), text), QStringList()) << text.toStdString();
    EXPECT_EQ(current(site.path()), before) << text.toStdString();
    EXPECT_TRUE(SettleInterruptedRestores(site.path(), "ABC").empty()) << "the next start serves them";
  }
}

}  // namespace
}  // namespace si::tools
