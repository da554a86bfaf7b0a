/*
 * Checks CheckImportFile against a program folder that holds a plain file, a hidden file, a
 * subfolder and a file inside it. Only a plain top-level file is found, even when it is named with
 * blanks around it or with wildcards. The others give "Unable to find" with the name as typed, and
 * a name of blanks alone gives no prompt. The found files are empty, so a found name gets the
 * invalid-format message.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/temp_program_folder.h"
#include "tools/consolidation.h"

namespace si::tools {
namespace {

TEST(ConsolidationTest, OnlyANormalFileOfTheProgramFolderIsFound) {
  test::TempProgramFolder program;
  QFile(program.file("data.txt")).open(QIODevice::WriteOnly);
  QFile(program.file(".hidden")).open(QIODevice::WriteOnly);
  QDir(program.path()).mkdir("folder");
  QFile(program.file("folder/inner.txt")).open(QIODevice::WriteOnly);
  const QString found =
      "Your data file is found. But contained Invalid format.\r\n\r\n"
      "Unable to import this file. Please prepare for a good one.";
  struct Case {
    const char* name;
    QString message;
  };
  // " data.txt " shows that the blanks around a name are dropped, and "d?ta.*" shows that
  // wildcards match. A folder, a hidden file and a file in a subfolder all count as not found.
  for (const Case& c : {Case{" data.txt ", found}, Case{"d?ta.*", found},
                        Case{"folder", "Unable to find folder"}, Case{".hidden", "Unable to find .hidden"},
                        Case{"folder/inner.txt", "Unable to find folder/inner.txt"},
                        Case{"none.txt", "Unable to find none.txt"}}) {
    const auto prompt = CheckImportFile(program.path(), c.name);
    ASSERT_TRUE(prompt.has_value()) << c.name;
    EXPECT_EQ(prompt->text, c.message) << c.name;
  }
  EXPECT_FALSE(CheckImportFile(program.path(), "   ").has_value());
}

}  // namespace
}  // namespace si::tools
