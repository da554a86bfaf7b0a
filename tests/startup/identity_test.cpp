/*
 * Tests the start-up identity helpers: the fixed-width version field, the computer-name length
 * check, the per-folder single-instance guard and the info-center port table. Checks are
 * table-driven where several inputs share one rule. A failed name check is seen through the thrown
 * FatalStop's prompt, and a refused guard through its refusalText.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <memory>

#include "platform/scripted_prompter.h"
#include "startup/identity.h"
#include "startup/process_values.h"
#include "startup/single_instance.h"
#include "support/temp_program_folder.h"

namespace si::startup {
namespace {

// MakeVersionField trims the site code, appends the version, and pads or cuts the result to 20
// characters. For example, " AB " plus "2.10.3" gives "AB2.10.3" and 12 blanks. "ABCDEFGHIJ" (10)
// plus "12.345.6789" (11) makes 21 characters, so the final "9" is cut.
TEST(VersionFieldTest, SiteCodeTrimmedThenVersionInTwentyCharacters) {
  struct Case {
    QString siteCode;
    QString version;
    QString expected;
  } cases[] = {
      {QStringLiteral("ABC"), QStringLiteral("1.0.0"), QStringLiteral("ABC1.0.0            ")},
      {QStringLiteral(" AB "), QStringLiteral("2.10.3"), QStringLiteral("AB2.10.3            ")},
      {QStringLiteral("ABCDEFGHIJ"), QStringLiteral("12.345.6789"), QStringLiteral("ABCDEFGHIJ12.345.678")},
  };
  for (const Case& c : cases) {
    const QString field = MakeVersionField(c.siteCode, c.version);
    EXPECT_EQ(field, c.expected) << c.siteCode.toStdString();
    EXPECT_EQ(field.size(), 20);
  }
}

// VersionText returns only the version, without the trimmed site code or the padding, for short,
// blank-padded and five-character codes alike.
TEST(VersionFieldTest, TheWindowsShowItWithoutTheSiteCodeOfAnyLength) {
  for (const QString& site : {QStringLiteral("SI"), QStringLiteral(" ABC "), QStringLiteral("ABCDE")}) {
    startup::StationIdentity identity;
    identity.SiteCode = site;
    identity.VersionField = MakeVersionField(site, QStringLiteral("1.0.0"));
    EXPECT_EQ(identity.VersionText(), QStringLiteral("1.0.0")) << site.toStdString();
  }
}

// The limit is checked after trimming. An empty name passes, and none of the passing calls shows a
// prompt.
TEST(ComputerNameTest, SevenCharactersPassEightEndTheStartNamingTheCount) {
  platform::ScriptedPrompter prompter;
  EXPECT_NO_THROW(CheckComputerName(QStringLiteral("ABCDEFG"), prompter));
  // Blanks around the name do not count for the limit.
  EXPECT_NO_THROW(CheckComputerName(QStringLiteral("  ABCDEFG "), prompter));
  EXPECT_NO_THROW(CheckComputerName(QString(), prompter));
  EXPECT_TRUE(prompter.shown().isEmpty());

  try {
    // An eight-character name throws FatalStop. Its critical prompt uses CRLF line breaks and
    // names the length that was read.
    CheckComputerName(QStringLiteral("ABCDEFGH"), prompter);
    FAIL() << "an 8-character name must end the start";
  } catch (const platform::FatalStop& stop) {
    EXPECT_EQ(stop.prompt.icon, platform::Icon::Critical);
    EXPECT_TRUE(
        stop.prompt.text.contains(QStringLiteral("This computer's name is ABCDEFGH ( 8 characters )")))
        << stop.prompt.text.toStdString();
    EXPECT_TRUE(stop.prompt.text.startsWith(
        QStringLiteral("QOV(R)-System will always use this computer's name as identity for transactions.\r\n"
                       "Computer's Name is allowed 7 characters or lower.\r\n\r\n")));
    EXPECT_TRUE(stop.prompt.text.endsWith(QStringLiteral("\r\n\r\nUnable to continue.")));
  }
  // The count shown includes the blanks as read.
  EXPECT_TRUE(
      ComputerNameMessage(QStringLiteral(" ABCDEFGH ")).contains(QStringLiteral("( 10 characters )")));
}

// A second guard on a held folder is refused, while a guard on another folder is not. Once reset
// destroys the first guard, the same second guard can acquire on a retry.
TEST(SingleInstanceTest, SecondGuardOnTheSameFolderIsRefusedUntilTheFirstEnds) {
  test::TempProgramFolder folder;
  auto first = std::make_unique<SingleInstanceGuard>(folder.path());
  ASSERT_TRUE(first->acquire());
  SingleInstanceGuard second(folder.path());
  EXPECT_FALSE(second.acquire());
  test::TempProgramFolder other;
  SingleInstanceGuard elsewhere(other.path());
  EXPECT_TRUE(elsewhere.acquire());
  first.reset();
  EXPECT_TRUE(second.acquire());
}

// A refused copy says in one line which folder is held and by whom, as far as the lock file tells.
TEST(SingleInstanceTest, ARefusedCopyNamesTheFolderAndTheProcessTheLockNames) {
  // An empty lockFile means a real first guard holds the folder. Otherwise the raw bytes are
  // written as the lock file and no guard holds it.
  struct Case {
    const char* what;
    QByteArray lockFile;  // written before the second guard; empty: a first guard holds the folder
    QString holder;
  };
  // The first guard runs in this test process, so the refusal is expected to name this process's
  // own pid.
  const QString self = QString::number(QCoreApplication::applicationPid());
  const Case cases[] = {
      {"held by a running copy", {}, QStringLiteral("process ") + self},
      {"a lock of another computer", "4242\nsi-server\nfar-host\n", QStringLiteral("process 4242 on far-host")},
      {"a lock that names no process", "\n", QStringLiteral("its lock file si-server.lock names no process")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempProgramFolder folder;
    std::unique_ptr<SingleInstanceGuard> first;
    if (c.lockFile.isEmpty()) {
      first = std::make_unique<SingleInstanceGuard>(folder.path());
      ASSERT_TRUE(first->acquire());
    } else {
      QFile lock(QDir(folder.path()).filePath(QStringLiteral("si-server.lock")));
      ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
      // The lines written are a pid, a program name and a host. A lock naming another computer is
      // enough for refusal, and a lock of only a newline names no process.
      lock.write(c.lockFile);
    }
    SingleInstanceGuard second(folder.path());
    ASSERT_FALSE(second.acquire());
    // The refusal names the folder by its absolute path, with the holder in parentheses.
    EXPECT_EQ(second.refusalText(), QStringLiteral("another server holds the program folder ") +
                                        QDir(folder.path()).absolutePath() + QStringLiteral(" (") + c.holder +
                                        QStringLiteral("); this copy ends"));
  }
}

// Each call of InitInfoCenterPorts returns an equal table, compared by value, and entry 12 is left
// zero.
TEST(InfoCenterPortsTest, ModuleFiveIsThisServersMasterAndEntryTwelveStaysZero) {
  const InfoCenterPortTable ports = InitInfoCenterPorts();
  EXPECT_EQ(ports[5], 21768);
  EXPECT_EQ(ports[1], 21708);
  EXPECT_EQ(ports[12], 0);
  EXPECT_EQ(InitInfoCenterPorts(), ports);
}

}  // namespace
}  // namespace si::startup
