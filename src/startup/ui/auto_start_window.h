/*
 * Declares the auto-start dialog, whose accessors hand out its boxes, options and buttons by
 * index.
 */
#pragma once

#include <QDialog>

#include <array>

class QPlainTextEdit;
class QRadioButton;
class QPushButton;

namespace si::platform {
class Prompter;
}

namespace si::startup {
class AutoStart;
class CommandLauncher;
}  // namespace si::startup

namespace si::startup::ui {

// The auto-start window: the two current entries, the three options, Save Setting and Cancel.
class AutoStartSettingWindow : public QDialog {
  Q_OBJECT
 public:
  AutoStartSettingWindow(AutoStart& logic, platform::Prompter& prompter, CommandLauncher& launcher,
                         QWidget* parent = nullptr);

  QPlainTextEdit* Text1() const { return text1_; }
  QPlainTextEdit* Text2() const { return text2_; }
  // Index 0 to 2 in the order Highest, Regular, None; at() throws for any other index.
  QRadioButton* Option1(int index) const { return options_.at(static_cast<size_t>(index)); }
  // Index 0 gives Cancel; every other index gives Save.
  QPushButton* Command1(int index) const { return index == 0 ? cancel_ : save_; }

 private:
  void saveClicked();

  AutoStart& logic_;
  platform::Prompter& prompter_;
  CommandLauncher& launcher_;
  QPlainTextEdit* text1_;
  QPlainTextEdit* text2_;
  // Null until the constructor fills all three in display order.
  std::array<QRadioButton*, 3> options_{};
  QPushButton* save_;
  QPushButton* cancel_;
};

}  // namespace si::startup::ui
