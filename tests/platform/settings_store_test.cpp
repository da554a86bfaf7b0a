/*
 * Checks SettingsStore, which keeps registry-style values in an INI file named si-server.ini
 * inside a given program folder. Each value is addressed by a root, a backslash key path and a
 * value name, and write, read, contains and removeValue all take that same triple. A new instance
 * on the same folder must read what an earlier one wrote, and keys must stay apart by root, path
 * and name. Missing values read as the caller's fallback, and a folder that cannot be created
 * makes writes report failure. Removing a value must leave a sub-key of the same name in place.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/temp_program_folder.h"

namespace si::platform {
namespace {

// The roots and the key path shared by the tests, spelled as registry names.
const QString kMachine = QStringLiteral("HKEY_LOCAL_MACHINE");
const QString kUser = QStringLiteral("HKEY_CURRENT_USER");
const QString kQov = QStringLiteral("Software\\QOV Software");

TEST(SettingsStore, ValuesSurviveIntoAnotherInstance) {
  test::TempProgramFolder folder;
  struct Value {
    QString root, keyPath, name, value;
  };
  // The rows cover awkward content: separators and spaces that a plain INI reader would split or
  // trim, an empty value, a name containing '@', '/', '\\' and '%', an empty name, and a character
  // outside ASCII.
  const Value values[] = {
      {kMachine, kQov, QStringLiteral("ServerSILocation"), QStringLiteral("192.168.1.20")},
      {kUser, QStringLiteral("Control Panel\\International"), QStringLiteral("sDecimal"),
       QStringLiteral(",")},
      {kUser, QStringLiteral("Control Panel\\International"), QStringLiteral("sShortDate"),
       QStringLiteral("dd/MM/yyyy")},
      {kUser, QStringLiteral("Control Panel\\International"), QStringLiteral("sGrouping"),
       QStringLiteral("3;0")},
      {kMachine, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"), QStringLiteral("QOVSI"),
       QStringLiteral("C:\\QOV\\SI.Exe")},
      {kMachine, kQov, QStringLiteral("Spaced"), QStringLiteral("  a, b ; c  ")},
      {kMachine, kQov, QStringLiteral("Empty"), QString()},
      {kMachine, kQov, QStringLiteral("@Odd/Name\\%"), QStringLiteral("@x")},
      {kMachine, kQov, QString(), QStringLiteral("default value")},
      {kMachine, kQov, QStringLiteral("Euro"), QString::fromUtf8("5 \xE2\x82\xAC")},
  };
  {
    // Scoped so that the first store is destroyed before the second one opens the file, which
    // means the reads below see only what reached disk.
    SettingsStore store(folder.path());
    for (const Value& v : values)
      EXPECT_TRUE(store.writeString(v.root, v.keyPath, v.name, v.value)) << v.name.toStdString();
  }
  SettingsStore other(folder.path());
  for (const Value& v : values) {
    EXPECT_TRUE(other.contains(v.root, v.keyPath, v.name)) << v.name.toStdString();
    EXPECT_EQ(other.readString(v.root, v.keyPath, v.name, QStringLiteral("fallback")), v.value)
        << v.name.toStdString();
  }
  // The file sits directly in the program folder, whatever values were written.
  EXPECT_EQ(other.fileName(), folder.file(QStringLiteral("si-server.ini")));
}

TEST(SettingsStore, KeysAreSeparateByRootPathAndName) {
  test::TempProgramFolder folder;
  SettingsStore store(folder.path());
  ASSERT_TRUE(store.writeString(kMachine, kQov, QStringLiteral("A"), QStringLiteral("machine")));
  ASSERT_TRUE(store.writeString(kUser, kQov, QStringLiteral("A"), QStringLiteral("user")));
  ASSERT_TRUE(store.writeString(kMachine, kQov + QStringLiteral("\\Sub"), QStringLiteral("A"),
                                QStringLiteral("sub")));
  EXPECT_EQ(store.readString(kMachine, kQov, QStringLiteral("A")), QStringLiteral("machine"));
  EXPECT_EQ(store.readString(kUser, kQov, QStringLiteral("A")), QStringLiteral("user"));
  EXPECT_EQ(store.readString(kMachine, kQov + QStringLiteral("\\Sub"), QStringLiteral("A")),
            QStringLiteral("sub"));
  // Stray separators do not make another key.
  EXPECT_EQ(store.readString(kMachine, QStringLiteral("\\Software\\\\QOV Software\\"), QStringLiteral("A")),
            QStringLiteral("machine"));
  // The file keeps the key path readable.
  QFile file(store.fileName());
  // The raw file shows the layout: the root becomes the INI section, and the key path plus the
  // name becomes the key, with the space encoded as %20.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("[HKEY_LOCAL_MACHINE]")) << text.toStdString();
  EXPECT_TRUE(text.contains("Software\\QOV%20Software\\A=machine")) << text.toStdString();
}

TEST(SettingsStore, MissingValuesReadAsTheFallback) {
  test::TempProgramFolder folder;
  SettingsStore store(folder.path());
  EXPECT_FALSE(store.contains(kMachine, kQov, QStringLiteral("Nothing")));
  EXPECT_EQ(store.readString(kMachine, kQov, QStringLiteral("Nothing"), QStringLiteral("kept")),
            QStringLiteral("kept"));
  // Without a fallback, a missing value reads as a null QString, not just an empty one.
  EXPECT_TRUE(store.readString(kMachine, kQov, QStringLiteral("Nothing")).isNull());

  ASSERT_TRUE(store.writeString(kMachine, kQov, QStringLiteral("Gone"), QStringLiteral("x")));
  ASSERT_TRUE(store.writeString(kMachine, kQov, QStringLiteral("Stays"), QStringLiteral("y")));
  EXPECT_TRUE(store.removeValue(kMachine, kQov, QStringLiteral("Gone")));
  // A fresh instance confirms that the removal reached the file and that only the named value
  // went.
  SettingsStore other(folder.path());
  EXPECT_FALSE(other.contains(kMachine, kQov, QStringLiteral("Gone")));
  EXPECT_EQ(other.readString(kMachine, kQov, QStringLiteral("Gone"), QStringLiteral("kept")),
            QStringLiteral("kept"));
  EXPECT_EQ(other.readString(kMachine, kQov, QStringLiteral("Stays")), QStringLiteral("y"));
}

TEST(SettingsStore, ReportsAStoreThatCannotBeWritten) {
  test::TempProgramFolder folder;
  // A program folder below a plain file can never be created, whoever runs the test.
  QFile blocker(folder.file(QStringLiteral("blocker")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The program folder lies below a plain file, so neither that folder nor the INI file in it can
  // exist.
  SettingsStore store(folder.file(QStringLiteral("blocker/program")));
  EXPECT_FALSE(store.writeString(kMachine, kQov, QStringLiteral("A"), QStringLiteral("x")));
  // A failed write leaves nothing behind: the value is absent and reads as the fallback.
  EXPECT_FALSE(store.contains(kMachine, kQov, QStringLiteral("A")));
  EXPECT_EQ(store.readString(kMachine, kQov, QStringLiteral("A"), QStringLiteral("kept")),
            QStringLiteral("kept"));

  // Once the folder can be made, writes succeed and say so.
  ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("blocker"))));
  ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("blocker/program")));
  // The same instance that failed before now writes successfully, so a failure at construction
  // does not stick to the store.
  EXPECT_TRUE(store.writeString(kMachine, kQov, QStringLiteral("A"), QStringLiteral("y")));
  EXPECT_EQ(store.readString(kMachine, kQov, QStringLiteral("A")), QStringLiteral("y"));
}

TEST(SettingsStore, RemovingAValueKeepsASubKeyOfTheSameName) {
  test::TempProgramFolder folder;
  SettingsStore store(folder.path());
  ASSERT_TRUE(store.writeString(kMachine, kQov, QStringLiteral("Run"), QStringLiteral("value")));
  ASSERT_TRUE(store.writeString(kMachine, kQov + QStringLiteral("\\Run"), QStringLiteral("QOVSI"),
                                QStringLiteral("sub")));
  ASSERT_TRUE(store.writeString(kMachine, kQov + QStringLiteral("\\Run\\Deeper"), QStringLiteral("X"),
                                QStringLiteral("deep")));
  // Run exists both as a value under kQov and as the key kQov\\Run, which has its own value and a
  // deeper key; removing the value must leave that whole subtree.
  EXPECT_TRUE(store.removeValue(kMachine, kQov, QStringLiteral("Run")));
  SettingsStore other(folder.path());
  EXPECT_FALSE(other.contains(kMachine, kQov, QStringLiteral("Run")));
  EXPECT_EQ(other.readString(kMachine, kQov + QStringLiteral("\\Run"), QStringLiteral("QOVSI")),
            QStringLiteral("sub"));
  EXPECT_EQ(other.readString(kMachine, kQov + QStringLiteral("\\Run\\Deeper"), QStringLiteral("X")),
            QStringLiteral("deep"));
}

}  // namespace
}  // namespace si::platform
