/*
 * Tests AutoStart against a settings store and an autostart folder, both inside a temporary
 * program folder. Each test builds a fresh fixture, seeds registry-style values with
 * WriteRegistryValue, calls Show and then Save, and reads the values back with ReadRegistryString.
 * It also checks whether the desktop entry file exists and what its Exec line holds. The fixture
 * passes two extra arguments, one of which contains a blank, so the quoting of the Exec line is
 * exercised.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "platform/settings_store.h"
#include "startup/auto_start.h"
#include "startup/registry.h"
#include "support/temp_program_folder.h"

namespace si::startup {
namespace {

// The fields are declared with folder first, so folder is constructed before store, autostart and
// logic, which all take its path in the initializer list. Reordering the fields would hand them
// the path of a folder that is not yet constructed.
struct AutoStartFixture {
  AutoStartFixture()
      : store(folder.path()),
        autostart(folder.file(QStringLiteral("autostart"))),
        logic(store, QStringLiteral("/opt/si/si-server"), folder.path(), autostart,
              {QStringLiteral("--station"), QStringLiteral("SHOP 1")}) {}
  // The placeholder means that a read which never assigns out cannot pass as an empty string.
  QString read(const QString& key, const QString& value) {
    QString out = QStringLiteral("<missing>");
    ReadRegistryString(store, RegistryRoot::LocalMachine, key, value, out);
    return out;
  }
  // ASSERT_TRUE in a void helper only returns from write, not from the calling test, so a failed
  // write is reported but the test goes on.
  void write(const QString& key, const QString& value, QString data) {
    ASSERT_TRUE(WriteRegistryValue(store, RegistryRoot::LocalMachine, key, kRegText, value, data));
  }
  test::TempProgramFolder folder;
  platform::SettingsStore store;
  QString autostart;
  AutoStart logic;
};

// Show keeps HighestPriority both when the Run value is absent and when it holds only blanks. Once
// it holds a path, Show selects RegularPriority and reports that path.
TEST(AutoStartTest, ShowPreselectsRegularOnlyWhenItHoldsSomething) {
  AutoStartFixture f;
  EXPECT_EQ(f.logic.Show().selected, AutoStartOption::HighestPriority);
  f.write(kRunKey, kRegularPriorityValue, QStringLiteral("   "));
  EXPECT_EQ(f.logic.Show().selected, AutoStartOption::HighestPriority);
  f.write(kRunKey, kRegularPriorityValue, QStringLiteral("/opt/si/si-server"));
  const AutoStartEntries entries = f.logic.Show();
  EXPECT_EQ(entries.selected, AutoStartOption::RegularPriority);
  EXPECT_EQ(entries.regularPriority, QStringLiteral("/opt/si/si-server"));
}

// Each case seeds the RunServices value, then checks both values and the desktop entry after Save.
// Save clears the highest value only when it held this server's path; another program's "/other"
// stays. Either priority leaves a desktop entry and None leaves none.
TEST(AutoStartTest, SaveWritesBothEntriesAndTheDesktopEntryFollows) {
  struct Case {
    const char* name;
    QString highestBefore;
    AutoStartOption option;
    QString highestAfter;
    QString regularAfter;
    bool desktopEntry;
  } cases[] = {
      {"highest", QString(), AutoStartOption::HighestPriority, QStringLiteral("/opt/si/si-server"), QString(),
       true},
      {"regular over our highest", QStringLiteral("/opt/si/si-server"), AutoStartOption::RegularPriority,
       QString(), QStringLiteral("/opt/si/si-server"), true},
      {"regular over another program's", QStringLiteral("/other"), AutoStartOption::RegularPriority,
       QStringLiteral("/other"), QStringLiteral("/opt/si/si-server"), true},
      {"none", QStringLiteral("/opt/si/si-server"), AutoStartOption::None, QString(), QString(), false},
      {"none leaves another program's", QStringLiteral("/other"), AutoStartOption::None,
       QStringLiteral("/other"), QString(), false},
  };
  // A fresh fixture per case keeps files and values from an earlier case out of the next one, and
  // SCOPED_TRACE names the failing case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoStartFixture f;
    f.write(kRunServicesKey, kHighestPriorityValue, c.highestBefore);
    // Show runs before Save in every test of this file.
    f.logic.Show();
    f.logic.Save(c.option);
    EXPECT_EQ(f.read(kRunServicesKey, kHighestPriorityValue), c.highestAfter);
    EXPECT_EQ(f.read(kRunKey, kRegularPriorityValue), c.regularAfter);
    EXPECT_EQ(QFile::exists(f.logic.desktopFile()), c.desktopEntry);
    if (c.desktopEntry) {
      QFile file(f.logic.desktopFile());
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      const QString text = QString::fromUtf8(file.readAll());
      // The expected line quotes the program path, passes the program folder after
      // --program-folder and quotes each extra argument, so "SHOP 1" stays one argument despite
      // its blank.
      EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/si/si-server\" --program-folder \"") +
                                f.folder.path() + QStringLiteral("\" \"--station\" \"SHOP 1\"\n")))
          << text.toStdString();
    }
  }
}

// Switching to None after HighestPriority deletes the desktop file that the first Save wrote.
TEST(AutoStartTest, SwitchingOffRemovesTheDesktopEntryWrittenBefore) {
  AutoStartFixture f;
  f.logic.Show();
  f.logic.Save(AutoStartOption::HighestPriority);
  ASSERT_TRUE(QFile::exists(f.logic.desktopFile()));
  f.logic.Show();
  f.logic.Save(AutoStartOption::None);
  EXPECT_FALSE(QFile::exists(f.logic.desktopFile()));
}

// Two AutoStart objects share one autostart folder but have different program folders, so they get
// different desktop file names. Switching one off removes only its own entry; the second object is
// built without extra arguments.
TEST(AutoStartTest, TwoProgramFoldersKeepTheirOwnDesktopEntries) {
  AutoStartFixture f;
  test::TempProgramFolder other;
  platform::SettingsStore otherStore(other.path());
  AutoStart otherServer(otherStore, QStringLiteral("/opt/si/si-server"), other.path(), f.autostart);
  ASSERT_NE(otherServer.desktopFile(), f.logic.desktopFile());
  f.logic.Show();
  f.logic.Save(AutoStartOption::HighestPriority);
  otherServer.Show();
  otherServer.Save(AutoStartOption::HighestPriority);
  otherServer.Show();
  otherServer.Save(AutoStartOption::None);
  EXPECT_TRUE(QFile::exists(f.logic.desktopFile()));
  EXPECT_FALSE(QFile::exists(otherServer.desktopFile()));
}

}  // namespace
}  // namespace si::startup
