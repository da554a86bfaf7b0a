#include "gl/ui/audit_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>

#include "gl/audit_window_logic.h"
#include "platform/ui/form_places.h"
#include "platform/ui/top_most.h"

namespace si::gl::ui {

namespace {

using platform::ui::TwipsToPixels;
constexpr auto Place = &platform::ui::PlaceInTwips;
constexpr auto Panel = &platform::ui::SunkenPanel;

Qt::Alignment AlignmentOf(CellAlignment alignment) {
  switch (alignment) {
    case CellAlignment::LeftCentre: return Qt::AlignLeft | Qt::AlignVCenter;
    case CellAlignment::CentreCentre: return Qt::AlignCenter;
    case CellAlignment::RightCentre:
    case CellAlignment::General: return Qt::AlignRight | Qt::AlignVCenter;
  }
  return Qt::AlignRight | Qt::AlignVCenter;
}

// A window-system colour value: BGR, or the tooltip background's system colour.
QColor ColourOf(quint32 value) {
  if (value == kAgreeColour) return QApplication::palette().color(QPalette::ToolTipBase);
  return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

}  // namespace

AuditWindow::AuditWindow(std::shared_ptr<AuditWindowLogic> logic, Launch launch, QWidget* parent)
    : QDialog(parent, Qt::Window), logic_(std::move(logic)), launch_(std::move(launch)) {
  setWindowTitle(QStringLiteral("SI Log Comparison to General Ledger"));
  setModal(false);

  auto* buttons = new QFrame(this);
  buttons->setFrameShape(QFrame::Panel);
  buttons->setFrameShadow(QFrame::Raised);
  Place(buttons, 120, 120, 4935, 615);
  buttonPanel_ = buttons;
  close_ = new QPushButton(QStringLiteral("&Close"), buttons);
  Place(close_, 240, 120, 975, 375);
  refresh_ = new QPushButton(QStringLiteral("&Re-Fresh"), buttons);
  Place(refresh_, 1320, 120, 975, 375);
  print_ = new QPushButton(QStringLiteral("P"), buttons);
  print_->setToolTip(QStringLiteral("Print"));
  Place(print_, 4440, 120, 375, 375);
  print_->setEnabled(false);

  auto* period = new QFrame(this);
  period->setFrameShape(QFrame::Panel);
  period->setFrameShadow(QFrame::Raised);
  Place(period, 5160, 120, 3495, 615);
  periodPanel_ = period;
  const std::array<std::pair<const char*, std::array<int, 3>>, 3> labels{
      {{"Year : ", {120, 600, 4}}, {"Month : ", {1110, 1710, 2}}, {"Week : ", {2280, 2910, 2}}}};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(QLatin1String(labels[i].first), period);
    Place(label, labels[i].second[0], 180, labels[i].second[1] - labels[i].second[0], 285);
    boxes_[i] = new QLineEdit(period);
    boxes_[i]->setMaxLength(labels[i].second[2]);
    boxes_[i]->setAlignment(Qt::AlignCenter);
    boxes_[i]->setText(logic_->boxText(static_cast<PeriodBox>(i)));
    Place(boxes_[i], labels[i].second[1], 180, 495, 285);
    boxes_[i]->installEventFilter(this);
  }
  review_ = new QComboBox(this);
  review_->setEditable(false);
  Place(review_, 120, 840, 4935, 315);
  boxes_[3] = new QLineEdit(this);
  boxes_[3]->setEnabled(false);
  boxes_[3]->setMaxLength(50);
  Place(boxes_[3], 5160, 840, 3495, 285);

  logo_ = new QLabel(QStringLiteral("Marvane"), this);
  logo_->setToolTip(QStringLiteral("World-Class company"));
  logo_->setAlignment(Qt::AlignCenter);
  logo_->setFrameShape(QFrame::Box);
  Place(logo_, 8760, 120, 2505, 975);

  grid_ = new QTableWidget(this);
  grid_->setColumnCount(kGridColumns);
  grid_->verticalHeader()->setVisible(false);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid_->installEventFilter(this);
  Place(grid_, 120, 1200, 11175, 6375);
  frozen_ = new QTableView(grid_);
  frozen_->setModel(grid_->model());
  frozen_->setSelectionModel(grid_->selectionModel());
  frozen_->setFocusPolicy(Qt::NoFocus);
  frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  frozen_->verticalHeader()->hide();
  frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen_->setVerticalScrollMode(grid_->verticalScrollMode());
  grid_->viewport()->stackUnder(frozen_);
  connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, grid_->verticalScrollBar(),
          &QAbstractSlider::setValue);
  connect(grid_->verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
          &QAbstractSlider::setValue);
  drawGrid();
  grid_->hide();

  progress_ = new QProgressBar(this);
  Place(progress_, 2040, 7620, 7695, 255);
  progress_->hide();
  taken_ = Panel(this);
  Place(taken_, 120, 7620, 1815, 255);
  taken_->hide();
  counter_ = Panel(this);
  Place(counter_, 9840, 7620, 1455, 255);

  connect(close_, &QPushButton::clicked, this, &QDialog::close);
  connect(refresh_, &QPushButton::clicked, this, &AuditWindow::refreshClicked);
  connect(print_, &QPushButton::clicked, this, &AuditWindow::printClicked);
  connect(review_, &QComboBox::activated, this, &AuditWindow::jump);
  logic_->changed = [this] { showOutput(); };

  setGeometry(TwipsToPixels(255), TwipsToPixels(390), TwipsToPixels(11400), TwipsToPixels(7890));
}

AuditWindow::~AuditWindow() {
  logic_->close();
}

void AuditWindow::setButtons(bool enabled) {
  close_->setEnabled(enabled);
  refresh_->setEnabled(enabled);
  print_->setEnabled(enabled && logic_->output().printEnabled);
}

void AuditWindow::refreshClicked() {
  if (logic_->running()) return;
  review_->clear();
  boxes_[3]->clear();
  std::shared_ptr<AuditWindowLogic> logic = logic_;
  launch_(QStringLiteral("Compare SI vs GL"), [logic]() -> QCoro::Task<> { co_await logic->refresh(); });
}

void AuditWindow::printClicked() {
  std::shared_ptr<AuditWindowLogic> logic = logic_;
  launch_(QStringLiteral("Print documents to review"), [logic]() -> QCoro::Task<> { co_await logic->print(); });
}

void AuditWindow::showOutput() {
  const AuditOutput& out = logic_->output();
  const AuditProgress& p = out.progress;
  progress_->setVisible(p.visible);
  progress_->setRange(0, std::max(p.maximum, 1));
  progress_->setValue(std::min(p.value, p.maximum));
  counter_->setText(p.counter);
  taken_->setVisible(p.takenVisible);
  taken_->setText(p.taken);
  setButtons(!logic_->running());
  if (logic_->running()) {
    grid_->hide();
    return;
  }
  boxes_[3]->setText(out.countText);
  review_->clear();
  review_->addItems(out.review.entries());
  drawGrid();
  grid_->setVisible(out.grid.visible);
}

void AuditWindow::drawGrid() {
  const AuditGrid& grid = logic_->output().grid;
  grid_->setUpdatesEnabled(false);
  grid_->clear();
  QStringList captions;
  for (int column = 0; column < kGridColumns; ++column) {
    const QString top = grid.text(0, column);
    captions << (top.isEmpty() ? grid.text(1, column) : top + QLatin1Char('\n') + grid.text(1, column));
    grid_->setColumnWidth(column, TwipsToPixels(grid.columnWidth(column)));
  }
  grid_->setHorizontalHeaderLabels(captions);
  grid_->setRowCount(grid.rows() - kFixedRows);
  for (int row = kFirstDataRow; row < grid.rows(); ++row) {
    for (int column = 0; column < kGridColumns; ++column) {
      const GridCell& cell = grid.cell(row, column);
      if (cell.text.isEmpty() && !cell.colour) continue;
      auto* item = new QTableWidgetItem(cell.text);
      item->setTextAlignment(AlignmentOf(cell.alignment));
      if (cell.colour) item->setBackground(ColourOf(*cell.colour));
      grid_->setItem(row - kFixedRows, column, item);
    }
  }
  for (int column = 0; column < kGridColumns; ++column) {
    frozen_->setColumnHidden(column, column >= kFixedColumns);
    if (column < kFixedColumns) frozen_->setColumnWidth(column, grid_->columnWidth(column));
  }
  placeFrozenColumns();
  grid_->setUpdatesEnabled(true);
}

void AuditWindow::placeFrozenColumns() {
  int width = 0;
  for (int column = 0; column < kFixedColumns; ++column) width += grid_->columnWidth(column);
  frozen_->setGeometry(grid_->frameWidth(), grid_->frameWidth(), width,
                       grid_->viewport()->height() + grid_->horizontalHeader()->height());
  frozen_->horizontalHeader()->setFixedHeight(grid_->horizontalHeader()->height());
}

void AuditWindow::jump(int index) {
  const std::optional<int> top = AuditWindowLogic::topRowFor(review_->itemText(index));
  if (!top) return;
  const int tableRow = *top - kFixedRows;
  if (tableRow >= 0 && tableRow < grid_->rowCount()) {
    grid_->scrollTo(grid_->model()->index(tableRow, 0), QAbstractItemView::PositionAtTop);
  }
}

void AuditWindow::copyCell() {
  const std::optional<QString> text =
      logic_->copyText(grid_->currentRow() + kFixedRows, grid_->currentColumn());
  if (!text) return;
  QApplication::clipboard()->clear();
  QApplication::clipboard()->setText(*text);
}

bool AuditWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_C && key->modifiers().testFlag(Qt::ControlModifier)) {
      copyCell();
      return true;
    }
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (watched != boxes_[i]) continue;
    const auto box = static_cast<PeriodBox>(i);
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        boxes_[static_cast<int>(AuditWindowLogic::nextBox(box))]->setFocus();
        return true;
      }
      const QString text = key->text();
      if (text.size() == 1 && text[0].unicode() >= 32 && !AuditWindowLogic::keyAccepted(text[0].unicode())) {
        return true;
      }
    } else if (event->type() == QEvent::FocusIn) {
      boxes_[i]->selectAll();
    } else if (event->type() == QEvent::FocusOut) {
      logic_->setBoxText(box, boxes_[i]->text());
      const bool accepted = logic_->leaveBox(box);
      boxes_[i]->setText(logic_->boxText(box));
      if (!accepted) {
        boxes_[i]->selectAll();
        boxes_[i]->setFocus();
      }
    }
    return false;
  }
  return QDialog::eventFilter(watched, event);
}

void AuditWindow::closeEvent(QCloseEvent* event) {
  // A run under way ends in order at its next pass of events.
  logic_->close();
  event->accept();
}

void AuditWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int width = this->width() * 15;
  const int height = this->height() * 15;
  const AuditWindowPlaces p = PlacesFor(width, height, logoLeft_);
  auto place = [](QWidget* w, int left, int top, int wide, int high) {
    if (wide < 0 || high < 0) return;  // a window too small for this step
    Place(w, left, top, wide, high);
  };
  place(grid_, 120, 1200, p.gridWidth, p.gridHeight);
  place(periodPanel_, 5160, 120, p.periodPanelWidth, 615);
  place(counter_, p.counterLeft, p.counterTop, 1455, 255);
  place(taken_, 120, p.takenTop, 1815, 255);
  place(logo_, p.logoLeft, 120, 2505, 975);
  logoLeft_ = p.logoLeft;
  place(progress_, 2040, p.progressTop, p.progressWidth, 255);
  placeFrozenColumns();
}

}  // namespace si::gl::ui
