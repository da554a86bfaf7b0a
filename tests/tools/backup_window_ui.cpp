/*
 * Drives the backup-and-restore window over a real BackupWindowLogic with a scripted prompter and
 * a fixed clock. It checks that after a backup to a folder that held no catalogue, the grid
 * appears and lists the new entry, selected. The window is given a command runner that calls each
 * command at once, so a click finishes before the next check.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>

#include "platform/scripted_prompter.h"
#include "support/temp_program_folder.h"
#include "tools/backup_window_logic.h"
#include "tools/ui/backup_restore_window.h"

namespace si::tools::ui {
namespace {

TEST(BackupRestoreWindowTest, AfterABackupElsewhereTheGridShowsTheCatalogueWithTheNewEntrySelected) {
  test::TempProgramFolder program;
  test::TempProgramFolder elsewhere;
  // Each named file is created empty, its parent folder made first for the one in a subfolder, so
  // the program folder holds them before the backup.
  for (const char* name : {"MainSI.ABC", "MainLocalSI.ABC", "SvrSI/SvrSumSI.ABC"}) {
    QDir().mkpath(QFileInfo(program.file(name)).path());
    QFile file(program.file(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  platform::ScriptedPrompter prompter;
  const QDateTime now(QDate(2024, 1, 5), QTime(10, 20, 30));
  // The clock always returns `now`, so the backup's folder name is fixed and can be checked
  // exactly below.
  BackupWindowLogic logic({program.path(), "ABC", "20240101"}, prompter, [&] { return now; });
  // The scripted prompter answers at once, so the command runs to its end inside the click.
  BackupRestoreWindow window(logic,
                             [](const QString&, std::function<QCoro::Task<>()> command) { command(); });
  logic.ChooseLocation(elsewhere.path());
  window.refresh();
  // Before the backup, the chosen folder has no catalogue, so the grid is hidden.
  EXPECT_TRUE(window.Flex1()->isHidden()) << "no catalogue there";

  // The scripted Yes answers the prompt the click raises; unexpected() at the end counts prompts
  // that no script answered.
  prompter.script(platform::Button::Yes);
  window.Command1()->click();
  ASSERT_EQ(prompter.shown().back().text, "BackUp is successfully finished.");
  EXPECT_FALSE(window.Flex1()->isHidden());
  ASSERT_EQ(window.Flex1()->rowCount(), 2) << "the entry and the empty row below";
  // Column 0 holds the chosen folder joined to the entry's name, and column 1 holds the name
  // alone, built from the fixed clock.
  EXPECT_EQ(window.Flex1()->item(0, 0)->text(), elsewhere.path() + "/BAK-KEMB-20240101-2024-01-05-10-20-30");
  EXPECT_EQ(window.Flex1()->item(0, 1)->text(), "BAK-KEMB-20240101-2024-01-05-10-20-30");
  EXPECT_EQ(window.Flex1()->currentRow(), 0);
  EXPECT_TRUE(window.Flex1()->item(0, 0)->isSelected());
  EXPECT_EQ(prompter.unexpected(), 0);
}

}  // namespace
}  // namespace si::tools::ui
