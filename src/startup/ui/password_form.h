#pragma once

#include <QDialog>

#include "startup/password_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace si::platform {
class Prompter;
}

namespace si::startup::ui {

// The password dialog: one box in the login layout, a second for the re-confirmation in the
// new-password layout. Accepted: typed() holds the password; rejected: cancelled().
class PasswordForm : public QDialog {
  Q_OBJECT
 public:
  PasswordForm(PasswordRequest request, QString reminder, platform::Prompter& prompter,
               QWidget* parent = nullptr);

  QString typed() const { return typed_; }
  bool cancelled() const { return cancelled_; }

  QLabel* Label1() const { return label1_; }
  QLabel* Label2() const { return label2_; }
  QLabel* Label3() const { return label3_; }
  QLineEdit* Text1(int index) const { return index == 0 ? text0_ : text1_; }
  QPushButton* Command1() const { return ok_; }
  QPushButton* Command2() const { return cancel_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  void okClicked();
  void cancelClicked();

  PasswordRequest request_;
  QString reminder_;
  platform::Prompter& prompter_;
  QLabel* label1_;
  QLabel* label2_;
  QLabel* label3_;
  QLineEdit* text0_;
  QLineEdit* text1_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QString typed_;
  bool cancelled_ = false;
};

// The asker over the real dialog.
class WidgetPasswordAsker : public PasswordAsker {
 public:
  // reminder: where the stored password reminder is read when a dialog opens.
  WidgetPasswordAsker(platform::Prompter& prompter, const QString& reminder, QWidget* parent = nullptr);
  QCoro::Task<PasswordEntry> ask(PasswordRequest request) override;
  void setParent(QWidget* parent) { parent_ = parent; }

 private:
  platform::Prompter& prompter_;
  const QString& reminder_;
  QWidget* parent_;
};

}  // namespace si::startup::ui
