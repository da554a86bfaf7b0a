#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <map>

#include "platform/scripted_prompter.h"
#include "support/temp_program_folder.h"
#include "tools/backup_restore.h"
#include "tools/backup_window_logic.h"

// A program folder of the site ABC with its database files, a location for backups, and what the backup
// and restore tests read of them.
namespace si::test {

using tools::BackUpDatabaseFiles;
using tools::BackupOutcome;
using tools::BackupPlace;
using tools::BackupWindowLogic;

inline const QDateTime kNow(QDate(2024, 1, 5), QTime(10, 20, 30));

// Runs the window's Action to its end: the scripted prompter answers at once.
inline void RunAction(BackupWindowLogic& window) {
  bool done = false;
  [&]() -> QCoro::Task<> {
    co_await window.Action();
    done = true;
  }();
  ASSERT_TRUE(done);
}

class BackupTest : public ::testing::Test {
 protected:
  BackupTest() {
    write("MainSI.ABC", "main");
    write("MainLocalSI.ABC", "local");
    write("SvrSI/SvrSumSI.ABC", "summary");
    write("SvrSI/SvTrnSI2024.ABC", "history");
    write("SvrSI/notes.txt", "not a data file");
  }
  QString path(const QString& relative) const { return program.path() + "/" + relative; }
  void write(const QString& relative, const QByteArray& bytes) { writeIn(program.path(), relative, bytes); }
  static void writeIn(const QString& folder, const QString& relative, const QByteArray& bytes) {
    const QString file = folder + "/" + relative;
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
  }
  static QByteArray read(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  // Every file below the program folder (or `folder`) but the backups, by relative path.
  std::map<QString, QByteArray> current() const { return current(program.path()); }
  static std::map<QString, QByteArray> current(const QString& folder) {
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) files[name] = read(folder + "/" + name);
    for (const QString& name : QDir(folder + "/SvrSI").entryList(QDir::Files))
      files["SvrSI/" + name] = read(folder + "/SvrSI/" + name);
    return files;
  }
  BackupPlace place() const { return {program.path(), QStringLiteral("ABC "), QStringLiteral("20240101")}; }
  // The files of a pre-restore folder, by name.
  static std::map<QString, QByteArray> keptFiles(const QString& folder) {
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) files[name] = read(folder + "/" + name);
    return files;
  }
  // A settle may put a kept journal back beside its file; it removes no kept file.
  static void expectNoKeptFileRemoved(const QString& site, const QString& kept,
                                      const std::map<QString, QByteArray>& keptBefore, const char* what) {
    const auto keptAfter = keptFiles(kept);
    const auto now = current(site);
    for (const auto& [name, bytes] : keptBefore) {
      if (name.startsWith("RESTORE-MOVES")) continue;
      bool backInPlace = false;
      for (const QString& place : {name, "SvrSI/" + name})
        backInPlace = backInPlace || (now.count(place) && now.at(place) == bytes);
      EXPECT_TRUE((keptAfter.count(name) && keptAfter.at(name) == bytes) || backInPlace)
          << what << ": kept " << name.toStdString();
    }
  }
  // The pre-restore folder of the one restore made in `site`.
  static QString keptFolder(const QString& site) {
    const QDir catalogues(site + "/BAK-KEMB");
    return catalogues.filePath(catalogues.entryList({"PRE-RESTORE-*"}, QDir::Dirs).value(0));
  }
  // A backup of the files as they are, then changes after it: MainSI, MainLocalSI, the summary and a
  // journal beside the summary.
  struct Changed {
    BackupOutcome backup;
    std::map<QString, QByteArray> atBackup;
  };
  Changed backUpThenChange() {
    Changed changed{BackUpDatabaseFiles(place(), location.path(), kNow), current()};
    write("MainSI.ABC", "changed");
    write("MainLocalSI.ABC", "changed local");
    write("SvrSI/SvrSumSI.ABC", "changed summary");
    write("SvrSI/SvrSumSI.ABC-journal", "journal");
    return changed;
  }
  // A backup and the changes after it, the files as they are then (before a restore of it), and a
  // second backup after MainSI changed again.
  struct TwoBackups {
    Changed first;
    std::map<QString, QByteArray> before;
    BackupOutcome later;
  };
  TwoBackups backUpTwice() {
    TwoBackups two{backUpThenChange(), current(), {}};
    write("MainSI.ABC", "later");
    two.later = BackUpDatabaseFiles(place(), location.path(), kNow.addSecs(30));
    return two;
  }
  // Changes MainSI, then restores entry `row` of the week's catalogue from the window's Restore mode.
  void restoreFromWeekCatalogue(BackupWindowLogic& window, platform::ScriptedPrompter& prompter, int row) {
    write("MainSI.ABC", "changed");
    window.SetMode(BackupWindowLogic::Mode::Restore);
    window.ChooseCatalogue(path("BAK-KEMB/BAK-KEMB-20240101.ABC"));
    window.SelectRow(row);
    prompter.script(platform::Button::Yes);
    RunAction(window);
  }

  TempProgramFolder program;
  TempProgramFolder location;
};

}  // namespace si::test
