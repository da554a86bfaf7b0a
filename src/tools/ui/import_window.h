#pragma once

#include <QDialog>

#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace si::tools {
class ImportWindowLogic;
}

namespace si::tools::ui {

// "Import Facility for Account Receivable Data": the file name, the 12-column grid, Verify, Accept and
// Close, the progress of a run. Esc in the file-name box interrupts a run; the title bar's close box
// acts as Close.
class ImportWindow : public QDialog {
  Q_OBJECT
 public:
  using Launch = std::function<void(const QString& what, std::function<QCoro::Task<>()> command)>;
  ImportWindow(ImportWindowLogic& logic, Launch launch, QWidget* parent = nullptr);

  QLineEdit* Text1() const { return fileName_; }
  QTableWidget* Flex1() const { return grid_; }
  QPushButton* Command1() const { return close_; }
  QPushButton* Command2() const { return verify_; }
  QPushButton* Command3() const { return accept_; }
  QPushButton* Command4() const { return search_; }

  // Shows the rows and the buttons as the logic holds them.
  void refresh();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showRow(int index);
  void showProgress(int done, int total);

  ImportWindowLogic& logic_;
  Launch launch_;
  QLineEdit* fileName_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* verify_ = nullptr;
  QPushButton* accept_ = nullptr;
  QPushButton* search_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* escPanel_ = nullptr;
  QProgressBar* progress_ = nullptr;
};

}  // namespace si::tools::ui
