/*
 * Drives the login panel through its widgets: a real PasswordPanel over LoginPanel logic, with a
 * WidgetPasswordAsker that opens real PasswordForm dialogs. The dialogs open from queued work, so
 * helpers pump events until a visible form appears and then type into it. Tests wait for the
 * registry to report no live operations before checking results. The fixture waits again in its
 * destructor, so nothing is still running when members are destroyed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "net/scheduler.h"
#include "startup/command_launcher.h"
#include "startup/computer_setup.h"
#include "startup/local_settings.h"
#include "startup/login.h"
#include "startup/ui/password_form.h"
#include "startup/ui/password_panel.h"
#include "startup_fixture.h"

namespace si::startup::ui {
namespace {

// Pumps events until a visible PasswordForm is among the top-level widgets and returns it. It
// returns null if PumpUntil gives up first.
PasswordForm* OpenPasswordForm() {
  PasswordForm* found = nullptr;
  test::PumpUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* form = qobject_cast<PasswordForm*>(w); form && form->isVisible()) found = form;
    }
    return found != nullptr;
  });
  return found;
}

// Fills the first box, and fills the second too when the confirmation box is shown, using second
// or, when that is empty, first again. It then clicks Command1, which accepts in the form tests.
void Type(PasswordForm* form, const QString& first, const QString& second = {}) {
  QTest::keyClicks(form->Text1(0), first);
  if (form->Text1(1)->isVisible()) QTest::keyClicks(form->Text1(1), second.isEmpty() ? first : second);
  QTest::mouseClick(form->Command1(), Qt::LeftButton);
}

struct PanelFixture : test::StartupFixture {
  // launcher and asker are built from members declared above and from the base fixture. logic and
  // panel are created in the body, after LoadLocalSettings.
  PanelFixture() : launcher(scheduler, registry), asker(prompter, settings.PasswordWorksheet) {
    LoadLocalSettings(*ctx);
    logic = std::make_unique<LoginPanel>(*ctx, asker, CalendarCopy());
    logic->Load();
    panel = std::make_unique<PasswordPanel>(*logic, launcher, folder.path());
    panel->show();
  }
  ~PanelFixture() {
    // Waits for every live operation to finish before the members are destroyed.
    test::PumpUntil([this] { return registry.live() == 0; });
  }
  net::Scheduler scheduler;
  net::OperationRegistry registry;
  CommandLauncher launcher;
  WidgetPasswordAsker asker;
  std::unique_ptr<LoginPanel> logic;
  std::unique_ptr<PasswordPanel> panel;
};

TEST(PasswordPanelTest, FirstInstallationThroughTheWindows) {
  PanelFixture f;
  EXPECT_EQ(f.panel->Command2()->text(), QStringLiteral("Make &SERVER"));
  // First start: the panel offers to make a server, and Command1 is hidden.
  EXPECT_FALSE(f.panel->Command1()->isVisible());
  EXPECT_TRUE(f.panel->SSPanel1()->isVisible());
  EXPECT_FALSE(f.panel->Picture2()->isVisible());

  QSignalSpy loggedIn(f.panel.get(), &PasswordPanel::loggedIn);
  // Yes answers the install question.
  f.prompter.script(platform::Button::Yes);
  QTest::mouseClick(f.panel->Command2(), Qt::LeftButton);
  PasswordForm* form = OpenPasswordForm();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->Text1(1)->isVisible());  // a new password, confirmed
  Type(form, QStringLiteral("Server9"));
  ASSERT_TRUE(test::PumpUntil([&] { return loggedIn.count() == 1; }));

  auto main = f.openShared(QStringLiteral("MainSI"), QStringLiteral("Server9"));
  ASSERT_TRUE(main.ok());
  auto rs = OpenComputerSetup(*main);
  ASSERT_TRUE(rs.ok());
  // The installed MainSI opens with the new password and its setup row holds calendar 2, while the
  // local setup keeps Server9 as its auto-login password.
  EXPECT_EQ(rs->value(QStringLiteral("ComputerSetupCalender"))->toLongOr(0), 2);
  main->close();
  ASSERT_TRUE(OpenLocalSettingsFile(*f.ctx).ok());
  auto local = OpenComputerSetup(f.openers->MainFileDb());
  ASSERT_TRUE(local.ok());
  EXPECT_EQ(local->value(QStringLiteral("AutoLoginPassword"))->toTextOr(), QStringLiteral("Server9"));
}

TEST(PasswordPanelTest, WrongLoginPasswordIsRefusedAndThePanelStays) {
  PanelFixture f;
  f.prompter.script(platform::Button::Yes);
  QTest::mouseClick(f.panel->Command2(), Qt::LeftButton);
  Type(OpenPasswordForm(), QStringLiteral("right"));
  // Installs with right and waits for it to finish, then reloads so the panel switches to its
  // login layout.
  ASSERT_TRUE(test::PumpUntil([&] { return f.registry.live() == 0; }));

  LoadLocalSettings(*f.ctx);
  f.logic->Load();
  f.panel->applyLayout();
  EXPECT_EQ(f.panel->Command2()->text(), QStringLiteral("&PASSWORD TO LOGIN"));
  EXPECT_TRUE(f.panel->Command1()->isVisible());

  QSignalSpy loggedIn(f.panel.get(), &PasswordPanel::loggedIn);
  QTest::mouseClick(f.panel->Command2(), Qt::LeftButton);
  PasswordForm* form = OpenPasswordForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("PASSWORD TO LOGIN by Marvane Corporation"));
  Type(form, QStringLiteral("wrong"));
  ASSERT_TRUE(test::PumpUntil(
      [&] { return f.promptTexts().contains(QStringLiteral("You have entered a WRONG Password !")); }));
  // Asked again; giving up leaves the panel as it was.
  form = OpenPasswordForm();
  ASSERT_NE(form, nullptr);
  // Command2 of the form gives up the second ask.
  QTest::mouseClick(form->Command2(), Qt::LeftButton);
  ASSERT_TRUE(test::PumpUntil([&] { return f.registry.live() == 0; }));
  EXPECT_EQ(loggedIn.count(), 0);
  // The panel's Command2 is enabled again after the failed login.
  EXPECT_TRUE(f.panel->Command2()->isEnabled());
}

}  // namespace
}  // namespace si::startup::ui
