#pragma once

#include <QDialog>

#include <array>
#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QTableWidget;

namespace si::calendar {
class CalendarWindowLogic;
}

namespace si::calendar::ui {

class RangeMonthView;

// The Calender window: the month view, the week grid of the period month shown with its closing
// panels, today's period, Save-Exit and Exit. It finishes with 1 after Save-Exit and 5 after Exit;
// there is no close box, and Esc asks the Exit question.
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
  // The setup side's frame (the computer setup adds its controls here).
  QWidget* setupFrame() const { return setupFrame_; }

  void reject() override;  // Esc: the Exit question

 protected:
  void closeEvent(class QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showChosenYear(int year, int month);
  void refreshGrid();
  void gridDoubleClicked(int row);
  void panelClicked(int index);
  void saveExitClicked();
  void exitClicked();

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
};

}  // namespace si::calendar::ui
