#pragma once

#include <QDialog>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace si::gl {
class GLAccountSettingLogic;
}

namespace si::gl::ui {

// GLAccountSetting, "GL Account Setting by Marvane International": the principal chooser and the four
// GL account codes of the chosen principal, saved whenever the focus leaves a code box. Modeless.
class GLAccountWindow : public QDialog {
  Q_OBJECT
 public:
  explicit GLAccountWindow(std::shared_ptr<GLAccountSettingLogic> logic, QWidget* parent = nullptr);
  ~GLAccountWindow() override;

  QComboBox* Combo2() const { return chooser_; }
  QLineEdit* Text1(int index) const { return boxes_.at(static_cast<size_t>(index)); }
  QLabel* SSPanel2() const { return name_; }
  QLabel* SSPanel3() const { return updated_; }
  QPushButton* Command1() const { return close_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void showPrincipal();
  void focusBox(int box);

  std::shared_ptr<GLAccountSettingLogic> logic_;
  QComboBox* chooser_;
  std::array<QLineEdit*, 4> boxes_{};
  QLabel* name_;
  QLabel* updated_;
  QPushButton* close_;
  bool loading_ = true;
};

}  // namespace si::gl::ui
