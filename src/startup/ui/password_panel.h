#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace si::startup {
class LoginPanel;
class CommandLauncher;
}  // namespace si::startup

namespace si::startup::ui {

// The login panel: the login layout (login, password change) or the first-installation layout ("Make
// SERVER"). A thin window over LoginPanel; a successful login is reported by loggedIn().
class PasswordPanel : public QWidget {
  Q_OBJECT
 public:
  PasswordPanel(LoginPanel& logic, CommandLauncher& launcher, const QString& programFolder,
                QWidget* parent = nullptr);

  // Shows the layout the logic's load chose.
  void applyLayout();

  QPushButton* Command1() const { return command1_; }
  QPushButton* Command2() const { return command2_; }
  QPushButton* Command3() const { return command3_; }
  QWidget* Picture2() const { return picture2_; }
  QFrame* SSPanel1() const { return firstInstallation_; }

 Q_SIGNALS:
  void loggedIn();
  void exitRequested();

 private:
  void setBusy(bool busy);

  LoginPanel& logic_;
  CommandLauncher& launcher_;
  QLabel* picture1_;
  QPushButton* command1_;
  QPushButton* command2_;
  QPushButton* command3_;
  QWidget* picture2_;
  QFrame* firstInstallation_;
};

}  // namespace si::startup::ui
