/*
 * Builds the accounts receivable import dialog over an ImportWindowLogic whose session holds the
 * rows read from the file. A file name is searched with Search or Enter, Verify and Accept run the
 * logic's coroutines through launch_, and Close asks the logic first. During a run the session's
 * callbacks redraw single rows and the progress count, while refresh redraws the whole grid and
 * the buttons' enabled states before and after it. Esc in the file-name box interrupts a run and
 * never closes the window.
 */
#include "tools/ui/import_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "tools/import_window_logic.h"

namespace si::tools::ui {

namespace {

// One grid column: its heading, its width in twips and the alignment of its cells.
struct Column {
  const char* heading;
  int twips;
  Qt::Alignment alignment;
};

constexpr Qt::Alignment kCentre = Qt::AlignCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
const Column kColumns[kImportColumns] = {{"Seq", 960, kRight},
                                         {"Verified", 960, kCentre},
                                         {"Customer Code (Key 1)", 2100, kCentre},
                                         {"Invoice # (Key 2)", 1845, kCentre},
                                         {"Invoice Date", 1320, kCentre},
                                         {"Ref. Number", 1410, kCentre},
                                         {"Sales Amount", 2265, kRight},
                                         {"Payment", 1755, kRight},
                                         {"Credit Note", 1680, kRight},
                                         {"Tax Amount", 1545, kRight},
                                         {"Credit Term", 1365, kCentre},
                                         {"Division", 1365, kCentre}};

// 15 twips to a pixel, truncating: 960 gives 64, 2265 gives 151.
int Pixels(int twips) {
  return twips / 15;
}

// Room around a heading's text, and the rows the grid shows without scrolling.
constexpr int kHeadingMargin = 16;
constexpr int kRowsShown = 10;

}  // namespace

ImportWindow::ImportWindow(ImportWindowLogic& logic, Launch launch, QWidget* parent)
    : QDialog(parent), logic_(logic), launch_(std::move(launch)) {
  setWindowTitle(QStringLiteral("Import Facility for Account Receivable Data"));
  auto* layout = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  close_ = new QPushButton(QStringLiteral("&C l o s e"), this);
  accept_ = new QPushButton(QStringLiteral("&Accept Result"), this);
  verify_ = new QPushButton(QStringLiteral("&Verify Incoming File"), this);
  top->addWidget(close_);
  top->addWidget(accept_);
  top->addWidget(verify_);
  top->addWidget(new QLabel(QStringLiteral("Only for Expert Person"), this));
  layout->addLayout(top);

  auto* sample = new QGroupBox(
      QStringLiteral("Incoming 'Comma-Delimited' ( *.csv format) File - Sample Structure"), this);
  auto* sampleLayout = new QVBoxLayout(sample);
  sampleLayout->addWidget(new QLabel(QStringLiteral(
      "Incoming File must be in csv format with comma's delimiter which is contained as follows :")));
  sampleLayout->addWidget(new QLabel(QStringLiteral(
      "Field Sample : Seq #, Customer,  date               ,   # Trans   ,     Ref #     , Sales "
      "Amount  ,     Payment     , Credit Note    , Tax Amount  ,   Term, Division")));
  sampleLayout->addWidget(new QLabel(QStringLiteral(
      "Expression Sample :    123, CustCode,  dd/mm/yyyy  , INV/10901, Ord99/890 , 123000000.00 , "
      "90000000.00 , 12300000.00 , 12300000.00,   120  ,     CF")));
  layout->addWidget(sample);

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(new QLabel(QStringLiteral("Please Enter Your File Name :"), this));
  fileName_ = new QLineEdit(this);
  // The filter below sees this box's keys, so Esc typed here reaches Interrupt.
  fileName_->installEventFilter(this);
  search_ = new QPushButton(QStringLiteral("&Search"), this);
  fileRow->addWidget(fileName_);
  fileRow->addWidget(search_);
  layout->addLayout(fileRow);

  grid_ = new QTableWidget(0, kImportColumns, this);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->hide();
  for (int c = 0; c < kImportColumns; ++c) {
    auto* heading = new QTableWidgetItem(QString::fromLatin1(kColumns[c].heading));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    grid_->setHorizontalHeaderItem(c, heading);
    // At least as wide as its heading in this font, so that no heading is cut.
    const int headingWidth = QFontMetrics(bold).horizontalAdvance(heading->text()) + kHeadingMargin;
    // The twip width wins unless the bold heading plus margin is wider; "Customer Code (Key 1)"
    // gets at least its 140 pixels.
    grid_->setColumnWidth(c, std::max(Pixels(kColumns[c].twips), headingWidth));
  }
  // Room for the header and ten rows at the default row height.
  grid_->setMinimumHeight(grid_->horizontalHeader()->sizeHint().height() +
                          kRowsShown * grid_->verticalHeader()->defaultSectionSize());
  layout->addWidget(grid_);

  auto* status = new QHBoxLayout;
  status->addWidget(new QLabel(QStringLiteral("Start Sequence"), this));
  progress_ = new QProgressBar(this);
  status->addWidget(progress_);
  status->addWidget(new QLabel(QStringLiteral("End Sequence"), this));
  count_ = new QLabel(this);
  status->addWidget(count_);
  layout->addLayout(status);
  escPanel_ = new QLabel(QStringLiteral("Press 'ESC' key to interrupt this process"), this);
  escPanel_->hide();
  layout->addWidget(escPanel_);

  ImportSession& session = logic_.session();
  // These callbacks let the logic redraw one row or the progress count during a run without a full
  // refresh.
  session.progress = [this](int done, int total) { showProgress(done, total); };
  session.rowChanged = [this](int index) { showRow(index); };

  // textEdited comes only from typing, not from setText.
  connect(fileName_, &QLineEdit::textEdited, this, [this] {
    logic_.FileNameChanged();
    refresh();
  });
  // Enter in the box clicks Search, and a click on a disabled Search does nothing.
  connect(fileName_, &QLineEdit::returnPressed, search_, &QPushButton::click);
  connect(search_, &QPushButton::clicked, this, [this] {
    logic_.Search(fileName_->text());
    refresh();
  });
  // step is Verify or Accept. The Esc notice shows and the file box takes the focus so Esc reaches
  // the filter; refresh runs once after the step is called and before its end is awaited, and
  // again when it has ended; the RunEnd value is dropped.
  const auto run = [this](const QString& what, QCoro::Task<RunEnd> (ImportWindowLogic::*step)()) {
    launch_(what, [this, step]() -> QCoro::Task<> {
      escPanel_->show();
      fileName_->setFocus();
      // Called through a local: GCC 12's sanitizer build miscompiles a member-pointer call on a
      // captured member inside a coroutine lambda.
      ImportWindowLogic& logic = logic_;
      auto task = (logic.*step)();
      refresh();
      (void)co_await std::move(task);
      escPanel_->hide();
      refresh();
    });
  };
  connect(verify_, &QPushButton::clicked, this,
          [this, run] { run(QStringLiteral("import check"), &ImportWindowLogic::Verify); });
  connect(accept_, &QPushButton::clicked, this,
          [this, run] { run(QStringLiteral("import posting"), &ImportWindowLogic::Accept); });
  connect(close_, &QPushButton::clicked, this, [this] {
    // The logic may refuse, and then the window stays open.
    if (logic_.Close()) done(0);
  });
  // Enter belongs to the file-name box (it runs the search), not to a default button.
  for (auto* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
  logic_.Load();
  refresh();
}

void ImportWindow::refresh() {
  const ImportSession& session = logic_.session();
  grid_->setVisible(logic_.gridShown());
  // One blank row sits below the data rows: three rows give a grid of four.
  grid_->setRowCount(static_cast<int>(session.rows.size()) + 1);
  for (int i = 0; i < static_cast<int>(session.rows.size()); ++i) showRow(i);
  for (int c = 0; c < kImportColumns; ++c) grid_->setItem(grid_->rowCount() - 1, c, new QTableWidgetItem());
  verify_->setEnabled(logic_.verifyEnabled());
  accept_->setEnabled(logic_.acceptEnabled());
  search_->setEnabled(logic_.searchEnabled());
  close_->setEnabled(logic_.closeEnabled());
}

void ImportWindow::showRow(int index) {
  // at() throws for an index outside the session's rows.
  const ImportRow& row = logic_.session().rows.at(static_cast<std::size_t>(index));
  // ImportGridCells receives the row's position counted from 1: row 0 passes 1.
  const auto cells = ImportGridCells(row, index + 1);
  for (int c = 0; c < kImportColumns; ++c) {
    auto* item = new QTableWidgetItem(cells[static_cast<std::size_t>(c)]);
    item->setTextAlignment(kColumns[c].alignment);
    // A row with a defect text shows it as the tooltip of every cell.
    if (!row.defect.isEmpty()) item->setToolTip(row.defect);
    grid_->setItem(index, c, item);
  }
}

void ImportWindow::showProgress(int done, int total) {
  // A zero total would give a 0..0 range, which QProgressBar draws as busy; a maximum of 1 keeps a
  // plain bar at 0.
  progress_->setRange(0, std::max(total, 1));
  progress_->setValue(done);
  count_->setText(QStringLiteral("%1 of %2").arg(done).arg(total));
  // Drawn at once, since the count changes during a run.
  count_->repaint();
}

void ImportWindow::closeEvent(QCloseEvent* event) {
  // The close box goes through the same Close as the button; ignoring the event keeps the window
  // open.
  if (logic_.Close()) {
    event->accept();
    done(0);
  } else {
    event->ignore();
  }
}

void ImportWindow::reject() {
  // Esc belongs to the runs; the window closes by its buttons and its close box only.
}

bool ImportWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fileName_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    // The key is passed on afterwards, so the base filter still sees it.
    logic_.Interrupt();
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace si::tools::ui
