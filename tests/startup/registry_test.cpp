/*
 * Tests the registry helpers over a SettingsStore kept in a temporary folder. Reads are checked
 * for missing values and a terminating nul, and writes for each value kind, including what a
 * failed write does to its data argument.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/settings_store.h"
#include "startup/registry.h"
#include "support/temp_program_folder.h"

namespace si::startup {
namespace {

TEST(RegistryTest, ReadLeavesTheOutputOnAMissingValueAndDropsATerminatingNul) {
  test::TempProgramFolder folder;
  platform::SettingsStore store(folder.path());
  QString output = QStringLiteral("kept");
  // Nothing is stored yet, so the output keeps its earlier value.
  ReadRegistryString(store, RegistryRoot::LocalMachine, kRunKey, kRegularPriorityValue, output);
  EXPECT_EQ(output, QStringLiteral("kept"));

  // Each case pairs a stored value with what a read must return. A trailing nul is dropped, while
  // other text and the empty string come back unchanged.
  struct Case {
    QString stored;
    QString read;
  } cases[] = {{QStringLiteral("with nul") + QChar(u'\0'), QStringLiteral("with nul")},
               {QStringLiteral("without"), QStringLiteral("without")},
               {QString(), QString()}};
  for (const Case& c : cases) {
    // The value is written under the section name HKEY_LOCAL_MACHINE and read back through
    // RegistryRoot::LocalMachine.
    ASSERT_TRUE(
        store.writeString(QStringLiteral("HKEY_LOCAL_MACHINE"), kRunKey, kRegularPriorityValue, c.stored));
    output = QStringLiteral("before");
    ReadRegistryString(store, RegistryRoot::LocalMachine, kRunKey, kRegularPriorityValue, output);
    EXPECT_EQ(output, c.read);
  }
}

TEST(RegistryTest, WriteKindsAndAFailedWriteEmptiesTheData) {
  test::TempProgramFolder folder;
  platform::SettingsStore store(folder.path());
  QString text = QStringLiteral("C:\\prog\\si-server.Exe");
  EXPECT_TRUE(WriteRegistryValue(store, RegistryRoot::LocalMachine, QStringLiteral("Software\\QOV Software"),
                                 kRegText, QStringLiteral("ServerSILocation"), text));
  QString number = QStringLiteral("42.5");
  EXPECT_TRUE(WriteRegistryValue(store, RegistryRoot::CurrentUser,
                                 QStringLiteral("Control Panel\\International"), kRegNumber,
                                 QStringLiteral("n"), number));
  QString other = QStringLiteral("x");
  EXPECT_TRUE(WriteRegistryValue(store, RegistryRoot::CurrentUser, QStringLiteral("K"), 2,
                                 QStringLiteral("v"), other));

  QString read;
  ReadRegistryString(store, RegistryRoot::LocalMachine, QStringLiteral("Software\\QOV Software"),
                     QStringLiteral("ServerSILocation"), read);
  EXPECT_EQ(read, text);
  ReadRegistryString(store, RegistryRoot::CurrentUser, QStringLiteral("Control Panel\\International"),
                     QStringLiteral("n"), read);
  // kRegNumber keeps only the integer part, so 42.5 reads back as 42.
  EXPECT_EQ(read, QStringLiteral("42"));
  // Kind 2 is accepted with true, yet nothing is stored.
  EXPECT_FALSE(store.contains(QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("K"), QStringLiteral("v")));

  // A store that cannot be written: its file's place is taken by a folder.
  test::TempProgramFolder broken;
  ASSERT_TRUE(QDir(broken.path()).mkdir(QStringLiteral("si-server.ini")));
  platform::SettingsStore unwritable(broken.path());
  QString data = QStringLiteral("program");
  // The write to the unwritable store returns false.
  EXPECT_FALSE(WriteRegistryValue(unwritable, RegistryRoot::LocalMachine, kRunKey, kRegText,
                                  kRegularPriorityValue, data));
  EXPECT_TRUE(data.isEmpty());
}

}  // namespace
}  // namespace si::startup
