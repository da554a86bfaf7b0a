#pragma once

#include <QDialog>

#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace si::tools {
class BackupWindowLogic;
}

namespace si::tools::ui {

// "BackUp and Restore Facility by QOV(R) - System": Back Up or Restore, the location (one folder chooser
// in Back Up mode, a catalogue file in Restore mode), the catalogue grid, Action and Close.
class BackupRestoreWindow : public QDialog {
  Q_OBJECT
 public:
  using Launch = std::function<void(const QString& what, std::function<QCoro::Task<>()> command)>;
  BackupRestoreWindow(BackupWindowLogic& logic, Launch launch, QWidget* parent = nullptr);

  QTableWidget* Flex1() const { return grid_; }
  QPushButton* Command1() const { return action_; }

  void refresh();

 private:
  void browse();

  BackupWindowLogic& logic_;
  Launch launch_;
  QRadioButton* backUp_ = nullptr;
  QRadioButton* restore_ = nullptr;
  QLabel* locationLabel_ = nullptr;
  QLineEdit* location_ = nullptr;
  QPushButton* browse_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QPushButton* action_ = nullptr;
  QPushButton* close_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace si::tools::ui
