// Draws the start-up windows into PNG files on the offscreen platform, for docs/windows.md
// (scripts/screenshot.sh):
//   startup_shots <folder>
// login-panel.png: the password panel of an installed server; password-form.png: the password dialog its
// login button opens; auto-start.png: the auto-start setting.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "net/scheduler.h"
#include "startup/auto_start.h"
#include "startup/command_launcher.h"
#include "startup/local_settings.h"
#include "startup/login.h"
#include "startup/ui/auto_start_window.h"
#include "startup/ui/password_form.h"
#include "startup/ui/password_panel.h"
#include "startup_fixture.h"
#include "support/shots.h"

namespace {

using namespace si;
using platform::Button;

startup::ui::PasswordForm* OpenForm() {
  startup::ui::PasswordForm* found = nullptr;
  test::PumpUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* form = qobject_cast<startup::ui::PasswordForm*>(w); form && form->isVisible()) found = form;
    }
    return found != nullptr;
  });
  return found;
}

// Installs the station as server through the panel ("Make &SERVER" and a new password), then shows the
// login layout a later start opens with, and the password dialog of its login button.
bool LoginShots(const QString& panelFile, const QString& formFile) {
  test::StartupFixture f;
  net::Scheduler scheduler;
  net::OperationRegistry registry;
  startup::CommandLauncher launcher(scheduler, registry);
  startup::ui::WidgetPasswordAsker asker(f.prompter, f.settings.PasswordWorksheet);
  startup::LoadLocalSettings(*f.ctx);
  startup::LoginPanel logic(*f.ctx, asker, startup::CalendarCopy());
  logic.Load();
  startup::ui::PasswordPanel panel(logic, launcher, f.folder.path());
  panel.show();

  f.prompter.script(Button::Yes);
  QTest::mouseClick(panel.Command2(), Qt::LeftButton);
  startup::ui::PasswordForm* form = OpenForm();
  if (!form) return false;
  QTest::keyClicks(form->Text1(0), QStringLiteral("Server9"));
  QTest::keyClicks(form->Text1(1), QStringLiteral("Server9"));
  QTest::mouseClick(form->Command1(), Qt::LeftButton);
  if (!test::PumpUntil([&] { return registry.live() == 0; })) return false;

  startup::LoadLocalSettings(*f.ctx);
  logic.Load();
  panel.applyLayout();
  if (!test::SaveShot(panel, panelFile)) return false;
  QTest::mouseClick(panel.Command2(), Qt::LeftButton);
  form = OpenForm();
  if (!form || !test::SaveShot(*form, formFile)) return false;
  QTest::mouseClick(form->Command2(), Qt::LeftButton);
  return test::PumpUntil([&] { return registry.live() == 0; });
}

bool AutoStartShot(const QString& file) {
  test::StartupFixture f;
  net::Scheduler scheduler;
  net::OperationRegistry registry;
  startup::CommandLauncher launcher(scheduler, registry);
  QTemporaryDir autostart;
  startup::AutoStart logic(f.registry, QStringLiteral("/opt/si-server/si-server"), f.folder.path(),
                           autostart.path(), {QStringLiteral("--station"), QStringLiteral("SHOT")});
  startup::ui::AutoStartSettingWindow window(logic, f.prompter, launcher);
  window.show();
  return test::SaveShot(window, file);
}

}  // namespace

int main(int argc, char** argv) {
  return si::test::ShotsMain(argc, argv, "startup_shots", [](const QDir& out) {
    return LoginShots(out.filePath(QStringLiteral("login-panel.png")),
                      out.filePath(QStringLiteral("password-form.png"))) &&
           AutoStartShot(out.filePath(QStringLiteral("auto-start.png")));
  });
}
