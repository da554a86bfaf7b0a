/*
 * Builds the backup and restore dialog over a BackupWindowLogic that holds the mode, location,
 * catalogue entries, selected row and status. Each widget signal calls the logic and then refresh,
 * which copies the logic's state back into the labels, grid and buttons. Action runs the logic's
 * coroutine through launch_, and a progress callback rewrites the status line while it runs; the
 * window refreshes once the run has ended.
 */
#include "tools/ui/backup_restore_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "tools/backup_window_logic.h"

namespace si::tools::ui {

BackupRestoreWindow::BackupRestoreWindow(BackupWindowLogic& logic, Launch launch, QWidget* parent)
    : QDialog(parent), logic_(logic), launch_(std::move(launch)) {
  setWindowTitle(QStringLiteral("BackUp and Restore Facility by QOV(R) - System"));
  auto* layout = new QVBoxLayout(this);
  status_ = new QLabel(this);
  layout->addWidget(status_);
  auto* modes = new QHBoxLayout;
  backUp_ = new QRadioButton(QStringLiteral("Back Up"), this);
  restore_ = new QRadioButton(QStringLiteral("Restore"), this);
  // Checked before the toggled connection below exists, so this sends no SetMode.
  backUp_->setChecked(true);
  modes->addWidget(backUp_);
  modes->addWidget(restore_);
  auto* module = new QLabel(QStringLiteral("SI - SERVER"), this);
  QFont bold = module->font();
  bold.setBold(true);
  module->setFont(bold);
  modes->addWidget(module);
  layout->addLayout(modes);

  locationLabel_ = new QLabel(this);
  layout->addWidget(locationLabel_);
  auto* locationRow = new QHBoxLayout;
  location_ = new QLineEdit(this);
  location_->setReadOnly(true);
  browse_ = new QPushButton(QStringLiteral("..."), this);
  locationRow->addWidget(location_);
  locationRow->addWidget(browse_);
  layout->addLayout(locationRow);

  grid_ = new QTableWidget(0, 2, this);
  grid_->setHorizontalHeaderLabels({QStringLiteral("Directory Name"), QStringLiteral("Remarks")});
  grid_->horizontalHeader()->setFont(bold);
  // Widths in twips, 15 to a pixel: 426 and 266 pixels.
  grid_->setColumnWidth(0, 6400 / 15);
  grid_->setColumnWidth(1, 4000 / 15);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->verticalHeader()->hide();
  grid_->setWordWrap(false);
  // A wider window gives the folder path the room.
  grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  // Both columns in view without scrolling sideways.
  grid_->setMinimumWidth(grid_->columnWidth(0) + grid_->columnWidth(1) + 2 * grid_->frameWidth() +
                         grid_->verticalScrollBar()->sizeHint().width());
  layout->addWidget(grid_);

  auto* warning = new QLabel(QStringLiteral("WARNING :"), this);
  warning->setFont(bold);
  layout->addWidget(warning);
  auto* before = new QLabel(
      QStringLiteral(
          "Before  RESTORE, you MUST make sure to have the 'SAME PERIOD OF TIME' from BACKUP for other "
          "QOV(R) Modules , otherwise you will have a 'NOT-COMPATIBLE'  data in each QOV(R) Module and "
          "you will loose an integrated information."),
      this);
  before->setWordWrap(true);
  layout->addWidget(before);
  auto* audit =
      new QLabel(QStringLiteral("Please conduct a proper Audit-Trial  Process for any 'RESTORE' which  is "
                                "done and  make sure all modules are in  the  same period  of time."),
                 this);
  audit->setWordWrap(true);
  layout->addWidget(audit);
  auto* files =
      new QLabel(QStringLiteral("DO NOT PUT ANY OTHER FILES IN QOV(R) DIRECTORY, OTHERWISE BACKUP/RESTORE "
                                "WILL TAKE A LONG TIME TO FINISH THE TASK"),
                 this);
  files->setWordWrap(true);
  files->setAlignment(Qt::AlignCenter);
  files->setFont(bold);
  files->setStyleSheet(QStringLiteral("color: red"));
  layout->addWidget(files);

  auto* buttons = new QHBoxLayout;
  action_ = new QPushButton(QStringLiteral("&A c t i o n"), this);
  close_ = new QPushButton(QStringLiteral("&C l o s e"), this);
  buttons->addWidget(action_);
  buttons->addWidget(close_);
  layout->addLayout(buttons);

  // The status reads the running text followed by "done of total", for example "3 of 12"; repaint
  // draws it at once instead of at the next pass of the event loop.
  logic_.progress = [this](int done, int total) {
    status_->setText(QStringLiteral("%1 %2 of %3").arg(BackupWindowLogic::kRunning).arg(done).arg(total));
    status_->repaint();
  };
  // The two radio buttons share a parent and so exclude each other: choosing Restore unchecks Back
  // Up, so this one signal covers both.
  connect(backUp_, &QRadioButton::toggled, this, [this](bool on) {
    logic_.SetMode(on ? BackupWindowLogic::Mode::BackUp : BackupWindowLogic::Mode::Restore);
    refresh();
  });
  connect(browse_, &QPushButton::clicked, this, [this] { browse(); });
  // The row may be the blank last row, or -1 when there is no current cell; the logic receives it
  // as it is.
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row) { logic_.SelectRow(row); });
  connect(action_, &QPushButton::clicked, this, [this] {
    // The label and the coroutine go to launch_; refresh runs only after Action has finished.
    launch_(QStringLiteral("backup or restore"), [this]() -> QCoro::Task<> {
      co_await logic_.Action();
      refresh();
    });
  });
  connect(close_, &QPushButton::clicked, this, [this] { done(0); });
  // No button answers Enter as a default.
  for (auto* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
  // Load fills the logic before the first refresh reads it.
  logic_.Load();
  refresh();
}

// Back Up picks a folder, Restore a catalogue file matching "BAK-*.*"; a cancelled dialog gives an
// empty text and chooses nothing, and refresh runs either way.
void BackupRestoreWindow::browse() {
  if (logic_.mode() == BackupWindowLogic::Mode::BackUp) {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("BackUp to Location :"), logic_.location());
    if (!folder.isEmpty()) logic_.ChooseLocation(folder);
  } else {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Restore from Location :"),
                                                      logic_.location(), QStringLiteral("BAK-*.*"));
    if (!file.isEmpty()) logic_.ChooseCatalogue(file);
  }
  refresh();
}

void BackupRestoreWindow::refresh() {
  const bool backUp = logic_.mode() == BackupWindowLogic::Mode::BackUp;
  locationLabel_->setText(backUp ? QStringLiteral("BackUp to Location :")
                                 : QStringLiteral("Restore from Location :"));
  location_->setText(logic_.locationText());
  const auto& entries = logic_.entries();
  // An empty optional hides the grid; an empty list shows it with only the blank row.
  grid_->setVisible(entries.has_value());
  const int count = entries ? static_cast<int>(entries->size()) : 0;
  // One row beyond the entries stays blank: three entries give four rows. Every item is made anew
  // on each refresh.
  grid_->setRowCount(count + 1);
  for (int k = 0; k < count; ++k) {
    grid_->setItem(k, 0, new QTableWidgetItem((*entries)[static_cast<std::size_t>(k)].folderPath));
    grid_->setItem(k, 1, new QTableWidgetItem((*entries)[static_cast<std::size_t>(k)].folderName));
  }
  grid_->setItem(count, 0, new QTableWidgetItem());
  grid_->setItem(count, 1, new QTableWidgetItem());
  // A negative selected row leaves the grid's selection as it is.
  if (logic_.selectedRow() >= 0) grid_->selectRow(logic_.selectedRow());
  action_->setEnabled(logic_.actionEnabled());
  // Close stays enabled unless Action is disabled and the status shows the running text.
  close_->setEnabled(logic_.actionEnabled() || logic_.status() != BackupWindowLogic::kRunning);
  status_->setText(logic_.status());
}

}  // namespace si::tools::ui
