/*
 * Tests LoginPanel flows: a first installation that makes this station the server, declining it,
 * retries after a wrong password, and a first installation over an existing summary file.
 * LoginFixture loads local settings and wires the panel to the fixture's scripted asker. It
 * records each copy the panel requests as "source -> destination". Tests script button answers and
 * typed passwords in advance, run the login task with RunTask, and then inspect the requests, the
 * shown prompts, the settings, and the rows written to MainSI and the local file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "dao/recordset.h"
#include "database/openers.h"
#include "startup/computer_setup.h"
#include "startup/local_settings.h"
#include "startup/login.h"
#include "startup_fixture.h"

namespace si::startup {
namespace {

using test::RunTask;
using test::StartupFixture;

// Returns "<no row>" when ComputerSetup fails to open or has no rows; otherwise returns the field
// of the current row as text.
QString SetupText(dao::Database& db, const QString& field) {
  auto rs = OpenComputerSetup(db);
  if (!rs.ok() || rs->recordCount().valueOr(0) == 0) return QStringLiteral("<no row>");
  return rs->value(field)->toTextOr();
}

struct LoginFixture : StartupFixture {
  // Member initializers run before the body, so the panel is built first and the settings are
  // loaded afterwards, before any test calls Load.
  LoginFixture()
      : panel(*ctx, asker, [this](const QString& s, const QString& d) { copies << s + " -> " + d; }) {
    LoadLocalSettings(*ctx);
  }
  LoginPanel panel;
  QStringList copies;
};

// Answering Yes leads to one NewPassword request. The make-server prompt is preselected to No.
// MainSI opens with the typed password and stores role 2 and that password, but a blank
// AutoLoginPassword. Only the local file keeps the typed password for auto-login, and no copy is
// made.
TEST(LoginTest, FirstInstallationWritesTheServerRowAndTheLocalPassword) {
  LoginFixture f;
  ASSERT_EQ(f.panel.Load(), PanelLayout::FirstInstallation);
  EXPECT_FALSE(f.panel.passwordChangeOffered());
  f.prompter.script(platform::Button::Yes);
  f.asker.type(QStringLiteral("Secret1"));
  EXPECT_EQ(RunTask(f.panel.Login()), LoginResult::LoggedIn);

  ASSERT_EQ(f.asker.requests().size(), 1u);
  EXPECT_EQ(f.asker.requests()[0].mode, PasswordFormMode::NewPassword);
  EXPECT_EQ(f.prompter.shown().at(0).text,
            QStringLiteral("You have selected to Make SERVER.\r\nAre you sure to continue ?"));
  EXPECT_EQ(f.prompter.shown().at(0).preselected, platform::Button::No);
  EXPECT_EQ(f.settings.ComputerSetupCalender, kRoleServer);
  EXPECT_EQ(f.settings.MasterCalenderTCPIP, QStringLiteral("192.168.0.1"));
  EXPECT_EQ(f.settings.ModuleOfInfoCenter, 1);

  auto main = f.openShared(QStringLiteral("MainSI"), QStringLiteral("Secret1"));
  ASSERT_TRUE(main.ok()) << main.error().description.toStdString();
  EXPECT_EQ(SetupText(*main, QStringLiteral("ComputerSetupCalender")), QStringLiteral("2"));
  EXPECT_EQ(SetupText(*main, QStringLiteral("PasswordMainFile")), QStringLiteral("Secret1"));
  EXPECT_EQ(SetupText(*main, QStringLiteral("LocationName")), QStringLiteral("Vavudev"));
  EXPECT_EQ(SetupText(*main, QStringLiteral("AutoLoginPassword")), QStringLiteral(" "));
  main->close();
  ASSERT_TRUE(OpenLocalSettingsFile(*f.ctx).ok());
  EXPECT_EQ(SetupText(f.openers->MainFileDb(), QStringLiteral("AutoLoginPassword")),
            QStringLiteral("Secret1"));
  EXPECT_EQ(SetupText(f.openers->MainFileDb(), QStringLiteral("ComputerSetupCalender")), QStringLiteral("2"));
  EXPECT_TRUE(f.copies.isEmpty());

  // The next start shows the login layout.
  LoadLocalSettings(*f.ctx);
  EXPECT_EQ(f.panel.Load(), PanelLayout::Login);
  EXPECT_TRUE(f.panel.passwordChangeOffered());
}

// Answering No cancels before any password is asked for, and no MainSI.ABC is created.
TEST(LoginTest, NoToMakeServerDoesNothing) {
  LoginFixture f;
  f.panel.Load();
  f.prompter.script(platform::Button::No);
  EXPECT_EQ(RunTask(f.panel.Login()), LoginResult::Cancelled);
  EXPECT_TRUE(f.asker.requests().empty());
  EXPECT_FALSE(QFile::exists(f.folder.file(QStringLiteral("MainSI.ABC"))));
}

// The first login creates the files with one password, and the reload switches the panel to the
// login layout. A wrong then a right entry gives two Login-mode requests with the same caption and
// label. The last prompt before success is the critical wrong-login text.
TEST(LoginTest, WrongPasswordIsRefusedAndAskedAgainInTheLoginLayout) {
  LoginFixture f;
  f.panel.Load();
  f.prompter.script(platform::Button::Yes);
  f.asker.type(QStringLiteral("right"));
  ASSERT_EQ(RunTask(f.panel.Login()), LoginResult::LoggedIn);
  LoadLocalSettings(*f.ctx);
  ASSERT_EQ(f.panel.Load(), PanelLayout::Login);

  f.asker.type(QStringLiteral("wrong"));
  f.asker.type(QStringLiteral("right"));
  const int before = static_cast<int>(f.asker.requests().size());
  EXPECT_EQ(RunTask(f.panel.Login()), LoginResult::LoggedIn);
  ASSERT_EQ(static_cast<int>(f.asker.requests().size()), before + 2);
  for (int i = before; i < before + 2; ++i) {
    EXPECT_EQ(f.asker.requests()[i].mode, PasswordFormMode::Login);
    EXPECT_EQ(f.asker.requests()[i].caption, kLoginTitle);
    EXPECT_EQ(f.asker.requests()[i].label, QStringLiteral("Enter your CURRENT Password here"));
  }
  EXPECT_EQ(f.prompter.shown().last().text, kWrongLoginText);
  EXPECT_EQ(f.prompter.shown().last().title, kLoginTitle);
  EXPECT_EQ(f.prompter.shown().last().icon, platform::Icon::Critical);
  EXPECT_EQ(f.passwords.loginPassword, QStringLiteral("right"));

  // Giving up at the prompt ends the login.
  f.asker.type(QStringLiteral("wrong"));
  // Cancelling the request that follows a wrong entry ends Login as Cancelled.
  f.asker.cancel();
  EXPECT_EQ(RunTask(f.panel.Login()), LoginResult::Cancelled);
}

// SvrSumSI is opened while the login password is "older", and the password is cleared before the
// panel loads. The first new password, "newer", is refused with the same-password prompt. The
// second NewPassword request takes "older", and exactly one copy out of SvrSumSI follows.
TEST(LoginTest, FirstInstallationOverASummaryOfAnotherPasswordIsRefused) {
  LoginFixture f;
  f.passwords.loginPassword = QStringLiteral("older");
  ASSERT_TRUE(f.protocol->Open(database::FileOpeners::SvrSumSI()).ok());
  f.passwords.loginPassword.clear();
  f.panel.Load();
  f.prompter.script(platform::Button::Yes);
  f.asker.type(QStringLiteral("newer"));
  f.asker.type(QStringLiteral("older"));
  EXPECT_EQ(RunTask(f.panel.Login()), LoginResult::LoggedIn);
  EXPECT_TRUE(f.promptTexts().contains(QStringLiteral(
      "You must enter the same password with the previous one. Your current database is exist.")));
  ASSERT_EQ(f.asker.requests().size(), 2u);
  EXPECT_EQ(f.asker.requests()[1].mode, PasswordFormMode::NewPassword);
  // The summary's calendar reaches MainSI.
  ASSERT_EQ(f.copies.size(), 1);
  EXPECT_TRUE(f.copies[0].contains(QStringLiteral("SvrSumSI")));
}

}  // namespace
}  // namespace si::startup
