/*
 * Tests changing the server password. The panel's ChangePassword asks for the current password,
 * then a new one. It rekeys the shared MainSI file, the SvrSumSI summary when it exists, and the
 * passwords stored in the shared and local computer setup rows. InstalledServer installs a server
 * keyed with old1 before each test, optionally with a summary keyed with another password. The
 * tests then check which password opens each file and what the setup rows hold.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "dao/recordset.h"
#include "database/openers.h"
#include "startup/computer_setup.h"
#include "startup/local_settings.h"
#include "startup/login.h"
#include "startup/password_change.h"
#include "startup_fixture.h"

namespace si::startup {
namespace {

using test::RunTask;
using test::StartupFixture;

// Reads one text field of the computer setup row. It returns <no row> when the table does not open
// or has no records.
QString SetupText(dao::Database& db, const QString& field) {
  auto rs = OpenComputerSetup(db);
  if (!rs.ok() || rs->recordCount().valueOr(0) == 0) return QStringLiteral("<no row>");
  return rs->value(field)->toTextOr();
}

// An installed server whose shared files are keyed with "old1".
struct InstalledServer : StartupFixture {
  // Installs with old1, then creates the summary by opening it under summaryPassword. It then
  // closes the main file and reloads the settings and the panel, so the test starts from what is
  // on disk.
  explicit InstalledServer(bool withSummary = true, const QString& summaryPassword = QStringLiteral("old1"))
      : panel(*ctx, asker, {}) {
    LoadLocalSettings(*ctx);
    panel.Load();
    QString reason;
    EXPECT_TRUE(panel.InstallServer(QStringLiteral("old1"), &reason)) << reason.toStdString();
    if (withSummary) {
      // The summary is opened under the login password, so setting it here picks the summary's
      // key.
      passwords.loginPassword = summaryPassword;
      auto summary = protocol->Open(database::FileOpeners::SvrSumSI());
      EXPECT_TRUE(summary.ok());
      summary->close();
    }
    openers->MainFileDb().close();
    // Back to old1, the password the installed MainSI takes.
    passwords.loginPassword = QStringLiteral("old1");
    LoadLocalSettings(*ctx);
    panel.Load();
  }
  bool opens(const QString& relative, const QString& login) {
    auto db = openShared(relative, login);
    if (db.ok()) db->close();
    return db.ok();
  }
  QString localAutoLogin() {
    // Reopens the local settings file into MainFileDb before reading its AutoLoginPassword.
    EXPECT_TRUE(OpenLocalSettingsFile(*ctx).ok());
    return SetupText(openers->MainFileDb(), QStringLiteral("AutoLoginPassword"));
  }
  LoginPanel panel;
};

TEST(PasswordChangeTest, BothSharedFilesAndTheStoredPasswordsTakeTheNewPassword) {
  InstalledServer f;
  f.asker.type(QStringLiteral("old1"));
  f.asker.type(QStringLiteral("new2"));
  ASSERT_TRUE(RunTask(f.panel.ChangePassword()));
  EXPECT_EQ(f.promptTexts().last(), QStringLiteral("Password changed!"));
  // The second request uses the new-password form with its confirmation box.
  EXPECT_EQ(f.asker.requests().at(1).mode, PasswordFormMode::NewPassword);
  EXPECT_EQ(f.passwords.loginPassword, QStringLiteral("new2"));
  EXPECT_TRUE(f.opens(QStringLiteral("MainSI"), QStringLiteral("new2")));
  EXPECT_TRUE(f.opens(QStringLiteral("SvrSI/SvrSumSI"), QStringLiteral("new2")));
  EXPECT_FALSE(f.opens(QStringLiteral("MainSI"), QStringLiteral("old1")));
  EXPECT_FALSE(f.opens(QStringLiteral("SvrSI/SvrSumSI"), QStringLiteral("old1")));
  auto main = f.openShared(QStringLiteral("MainSI"), QStringLiteral("new2"));
  ASSERT_TRUE(main.ok());
  // AutoLoginPassword takes the new password, while PasswordLama keeps the old one.
  EXPECT_EQ(SetupText(*main, QStringLiteral("AutoLoginPassword")), QStringLiteral("new2"));
  EXPECT_EQ(SetupText(*main, QStringLiteral("PasswordLama")), QStringLiteral("old1"));
  main->close();
  EXPECT_EQ(f.localAutoLogin(), QStringLiteral("new2"));
}

TEST(PasswordChangeTest, ASummaryThatDoesNotOpenLeavesEveryFileAsItWas) {
  // The summary is keyed with other, so old1 cannot open it and the change must stop before
  // anything is rekeyed.
  InstalledServer f(true, QStringLiteral("other"));
  f.asker.type(QStringLiteral("old1"));
  f.asker.type(QStringLiteral("new2"));
  ASSERT_TRUE(RunTask(f.panel.ChangePassword()));
  EXPECT_TRUE(f.promptTexts().last().startsWith(QStringLiteral("Password NOT changed !")));
  EXPECT_TRUE(f.opens(QStringLiteral("MainSI"), QStringLiteral("old1")));
  EXPECT_FALSE(f.opens(QStringLiteral("MainSI"), QStringLiteral("new2")));
  EXPECT_TRUE(f.opens(QStringLiteral("SvrSI/SvrSumSI"), QStringLiteral("other")));
  auto main = f.openShared(QStringLiteral("MainSI"), QStringLiteral("old1"));
  ASSERT_TRUE(main.ok());
  // The shared auto-login field holds a single blank, and the local one stays old1.
  EXPECT_EQ(SetupText(*main, QStringLiteral("AutoLoginPassword")), QStringLiteral(" "));
  main->close();
  EXPECT_EQ(f.localAutoLogin(), QStringLiteral("old1"));
}

TEST(PasswordChangeTest, WithoutASummaryMainSIAndBothStoredPasswordsChange) {
  InstalledServer f(false);
  ASSERT_FALSE(QFile::exists(f.folder.file(QStringLiteral("SvrSI/SvrSumSI.ABC"))));
  // Called directly because there is no summary; the change must not create one.
  ASSERT_TRUE(ChangeServerFilePasswords(*f.ctx, QStringLiteral("old1"), QStringLiteral("new2")).ok());
  EXPECT_TRUE(f.opens(QStringLiteral("MainSI"), QStringLiteral("new2")));
  EXPECT_EQ(f.localAutoLogin(), QStringLiteral("new2"));
  EXPECT_FALSE(QFile::exists(f.folder.file(QStringLiteral("SvrSI/SvrSumSI.ABC"))));
}

TEST(PasswordChangeTest, WrongCurrentPasswordAndTooLongNewPasswordAreAskedAgain) {
  InstalledServer f;
  f.asker.type(QStringLiteral("nope"));
  f.asker.type(QStringLiteral("old1"));
  f.asker.type(QStringLiteral("abcdefghijklmno"));  // 15
  f.asker.type(QStringLiteral("abcdefghijklmn"));   // 14
  ASSERT_TRUE(RunTask(f.panel.ChangePassword()));
  // Traced: nope is refused, old1 is accepted, the 15-character entry is refused as too long and
  // the 14-character one is taken. So 14 characters is the longest password accepted.
  EXPECT_EQ(f.promptTexts(),
            (QStringList{QStringLiteral("Wrong Password !"), QStringLiteral("Password too long!"),
                         QStringLiteral("Password changed!")}));
  // Messages carry the maintenance title.
  EXPECT_EQ(f.prompter.shown().at(0).title, kMaintenanceTitle);
  EXPECT_TRUE(f.opens(QStringLiteral("MainSI"), QStringLiteral("abcdefghijklmn")));

  // An empty new password ends the change with nothing altered.
  f.asker.type(QStringLiteral("abcdefghijklmn"));
  // The current password is given and the new-password form is cancelled, so MainSI still opens
  // with the 14-character password.
  f.asker.cancel();
  ASSERT_TRUE(RunTask(f.panel.ChangePassword()));
  EXPECT_TRUE(f.opens(QStringLiteral("MainSI"), QStringLiteral("abcdefghijklmn")));
}

}  // namespace
}  // namespace si::startup
