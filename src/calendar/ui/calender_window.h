#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace si::calendar {
class CalendarWindowLogic;
}

namespace si::calendar::ui {

class RangeMonthView;

// The Calender window: the month view, the week grid of the period month shown with its closing
// panels, today's period, the computer setup, Save-Exit and Exit. It finishes with 1 after Save-Exit
// and 5 after Exit; there is no close box. Esc asks the Exit question in the Exit button, the
// registered work-station list, "&Add New", "Re&move" and the address, name and password boxes, and
// does nothing elsewhere. Each activation shows the grid afresh from the working copy and writes the
// chosen role again.
class CalenderWindow : public QDialog {
  Q_OBJECT
 public:
  // Runs an operator command as a coroutine of its own.
  using Launch = std::function<void(const QString& what, std::function<QCoro::Task<>()> command)>;
  static constexpr int kSaved = 1;
  static constexpr int kLeft = 5;

  CalenderWindow(CalendarWindowLogic& logic, Launch launch, QWidget* parent = nullptr);

  RangeMonthView* MonthView1() const { return monthView_; }
  QTableWidget* Flex1() const { return grid_; }
  QPushButton* SSPanel1(int index) const { return panels_.at(static_cast<size_t>(index)); }
  QLabel* Label15() const { return periodLabel_; }
  QLabel* Label13() const { return weekLabel_; }
  QLabel* Label10() const { return internationalWeekLabel_; }
  QLabel* SSPanel3() const { return closingNotice_; }
  QPushButton* Command1() const { return exit_; }
  QPushButton* Command2() const { return saveExit_; }
  QWidget* setupFrame() const { return setupFrame_; }
  // The computer setup (present when the logic has a setup side).
  QLineEdit* Text1() const { return text1_; }
  QLineEdit* Text2() const { return text2_; }
  QLineEdit* Text3() const { return text3_; }
  QLineEdit* Text4() const { return text4_; }
  QLineEdit* Text7() const { return text7_; }
  QLineEdit* Text5(int i) const { return mapAddress_.at(static_cast<size_t>(i)); }
  QLineEdit* Text6(int i) const { return mapPassword_.at(static_cast<size_t>(i)); }
  QComboBox* Combo1() const { return combo1_; }
  QComboBox* Combo2() const { return combo2_; }
  QPushButton* Command3() const { return ping_; }
  QPushButton* Command4() const { return addNew_; }
  QPushButton* Command5() const { return remove_; }
  QPushButton* Command6(int i) const { return mapTest_.at(static_cast<size_t>(i)); }
  QLabel* Label8() const { return label8_; }
  QLabel* Label24(int i) const { return mapResult_.at(static_cast<size_t>(i)); }
  QCheckBox* Check11() const { return check11_; }
  QRadioButton* Option1() const { return option1_; }

  void reject() override;  // Esc outside the listed controls: nothing

 protected:
  bool event(QEvent* event) override;
  void closeEvent(class QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void activated();
  void exitOnEsc(QWidget* control);
  void showChosenYear(int year, int month);
  void refreshGrid();
  void gridDoubleClicked(int row);
  void panelClicked(int index);
  void saveExitClicked();
  void exitClicked();
  void buildSetup();
  void showSetupBoxes();
  void readSetupBoxes();
  void pingClicked();
  void moduleTestClicked(int row);

  CalendarWindowLogic& logic_;
  Launch launch_;
  RangeMonthView* monthView_;
  QTableWidget* grid_;
  std::array<QPushButton*, 5> panels_{};
  QLabel* periodLabel_;
  QLabel* weekLabel_;
  QLabel* internationalWeekLabel_;
  QLabel* closingNotice_;
  QPushButton* exit_;
  QPushButton* saveExit_;
  QWidget* setupFrame_;
  std::vector<QWidget*> escControls_;
  QLineEdit* text1_ = nullptr;
  QLineEdit* text2_ = nullptr;
  QLineEdit* text3_ = nullptr;
  QLineEdit* text4_ = nullptr;
  QLineEdit* text7_ = nullptr;
  QComboBox* combo1_ = nullptr;
  QComboBox* combo2_ = nullptr;
  QPushButton* ping_ = nullptr;
  QPushButton* addNew_ = nullptr;
  QPushButton* remove_ = nullptr;
  QLabel* label8_ = nullptr;
  QCheckBox* check11_ = nullptr;
  QRadioButton* option1_ = nullptr;
  std::array<QLineEdit*, 12> mapAddress_{};
  std::array<QLineEdit*, 12> mapPassword_{};
  std::array<QPushButton*, 12> mapTest_{};
  std::array<QLabel*, 12> mapResult_{};
};

}  // namespace si::calendar::ui
