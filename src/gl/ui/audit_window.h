#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;

namespace si::gl {
class AuditWindowLogic;
}

namespace si::gl::ui {

// AuditSIServerTransactionToGL, "SI Log Comparison to General Ledger": the period boxes, the buttons,
// the review list and the grid of the audit. Modeless; the logic outlives it while a run ends.
class AuditWindow : public QDialog {
  Q_OBJECT
 public:
  using Launch = std::function<void(const QString& what, std::function<QCoro::Task<>()> command)>;

  AuditWindow(std::shared_ptr<AuditWindowLogic> logic, Launch launch, QWidget* parent = nullptr);
  ~AuditWindow() override;

  QPushButton* Command1() const { return close_; }
  QPushButton* Command2() const { return refresh_; }
  QPushButton* Command3() const { return print_; }
  QLineEdit* Text1(int index) const { return boxes_.at(static_cast<size_t>(index)); }
  QComboBox* Combo1() const { return review_; }
  QTableWidget* Flex1() const { return grid_; }
  QTableView* fixedColumns() const { return frozen_; }
  QProgressBar* ProgressBar1() const { return progress_; }
  QLabel* SSPanel3() const { return counter_; }
  QLabel* SSPanel4() const { return taken_; }
  QLabel* Picture1() const { return logo_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshClicked();
  void printClicked();
  void jump(int index);
  void copyCell();
  void showOutput();
  void drawGrid();
  void setButtons(bool enabled);
  void placeFrozenColumns();

  std::shared_ptr<AuditWindowLogic> logic_;
  Launch launch_;
  QWidget* buttonPanel_;
  QWidget* periodPanel_;
  QPushButton* close_;
  QPushButton* refresh_;
  QPushButton* print_;
  std::array<QLineEdit*, 4> boxes_{};
  QComboBox* review_;
  QLabel* logo_;
  QTableWidget* grid_;
  QTableView* frozen_;  // columns 0 and 1 over the grid, in view when it scrolls sideways
  QProgressBar* progress_;
  QLabel* counter_;
  QLabel* taken_;
  int logoLeft_ = 8760;
};

}  // namespace si::gl::ui
