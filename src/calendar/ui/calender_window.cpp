#include "calendar/ui/calender_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "calendar/calendar_window_logic.h"
#include "calendar/ui/range_month_view.h"
#include "text/day_serial.h"

namespace si::calendar::ui {

namespace {

const std::array<const char*, 5> kWeekNames{"I", "II", "III", "IV", "V"};

QTableWidgetItem* Centred(const QString& text, bool bold = false) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignCenter);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  if (bold) {
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
  }
  return item;
}

}  // namespace

CalenderWindow::CalenderWindow(CalendarWindowLogic& logic, Launch launch, QWidget* parent)
    : QDialog(parent), logic_(logic), launch_(std::move(launch)) {
  setWindowTitle(QStringLiteral("Calender Setting by Marvane International"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setObjectName(QStringLiteral("Calender"));

  auto* picture = new QLabel(this);
  picture->setToolTip(QStringLiteral("World-Class company"));
  const QString folder = logic_.context().protocol.programFolder();
  if (QPixmap pixmap(QDir(folder).filePath(QStringLiteral("LsPic.G7i"))); !pixmap.isNull()) {
    picture->setPixmap(pixmap);
  }
  auto* heading = new QLabel(QStringLiteral("INFORMATION CENTER"), this);
  heading->setAlignment(Qt::AlignCenter);
  heading->setFrameStyle(QFrame::Panel | QFrame::Raised);

  auto* calendarFrame = new QGroupBox(QStringLiteral("CALENDER SYSTEM SETUP"), this);
  auto* chooseFrame = new QGroupBox(QStringLiteral("International Calender - Choose Date :"), calendarFrame);
  monthView_ = new RangeMonthView(chooseFrame);
  monthView_->setSelectedDate(logic_.context().workingDate);
  (new QVBoxLayout(chooseFrame))->addWidget(monthView_);

  auto* periodFrame = new QGroupBox(QStringLiteral("Set Your Local Period"), calendarFrame);
  auto* internationalWeek = new QLabel(QStringLiteral("International Week is"), periodFrame);
  internationalWeekLabel_ = new QLabel(periodFrame);
  grid_ = new QTableWidget(6, 3, periodFrame);
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  grid_->setItem(0, 0, Centred(QStringLiteral("Week"), true));
  grid_->setItem(0, 1, Centred(QStringLiteral("From"), true));
  grid_->setItem(0, 2, Centred(QStringLiteral("T o"), true));
  for (int row = 1; row <= 5; ++row) {
    grid_->setItem(row, 0, Centred(QLatin1String(kWeekNames[static_cast<size_t>(row - 1)])));
    grid_->setItem(row, 1, Centred({}));
    grid_->setItem(row, 2, Centred({}));
  }
  grid_->setColumnWidth(0, 38);
  grid_->setColumnWidth(1, 90);
  grid_->setColumnWidth(2, 90);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* panelColumn = new QVBoxLayout;
  panelColumn->addWidget(new QLabel(QStringLiteral("Click Closing Week Here"), periodFrame));
  for (int i = 0; i < 5; ++i) {
    auto* panel = new QPushButton(periodFrame);
    panel->setCheckable(true);
    panel->setObjectName(QStringLiteral("SSPanel1_%1").arg(i));
    connect(panel, &QPushButton::clicked, this, [this, i] { panelClicked(i); });
    panels_[static_cast<size_t>(i)] = panel;
    panelColumn->addWidget(panel);
  }
  auto* hint = new QLabel(QStringLiteral("Double-Click Table to Accept Chosen-Date"), periodFrame);
  auto* todayFrame = new QGroupBox(QStringLiteral("Today Local Calender"), periodFrame);
  periodLabel_ = new QLabel(todayFrame);
  periodLabel_->installEventFilter(this);
  weekLabel_ = new QLabel(todayFrame);
  auto* todayLayout = new QGridLayout(todayFrame);
  todayLayout->addWidget(new QLabel(QStringLiteral("Local Periode : "), todayFrame), 0, 0);
  todayLayout->addWidget(periodLabel_, 0, 1);
  todayLayout->addWidget(new QLabel(QStringLiteral("Local Week : "), todayFrame), 1, 0);
  todayLayout->addWidget(weekLabel_, 1, 1);
  closingNotice_ = new QLabel(QStringLiteral("Report will be closed at the end of this week"), periodFrame);
  closingNotice_->setFrameStyle(QFrame::Panel | QFrame::Raised);

  auto* periodLayout = new QGridLayout(periodFrame);
  auto* weekRow = new QHBoxLayout;
  weekRow->addWidget(internationalWeek);
  weekRow->addWidget(internationalWeekLabel_);
  weekRow->addStretch();
  periodLayout->addLayout(weekRow, 0, 0, 1, 2);
  periodLayout->addWidget(grid_, 1, 0);
  periodLayout->addLayout(panelColumn, 1, 1);
  periodLayout->addWidget(hint, 2, 0, 1, 2);
  periodLayout->addWidget(todayFrame, 3, 0, 1, 2);
  periodLayout->addWidget(closingNotice_, 4, 0, 1, 2);

  auto* calendarLayout = new QHBoxLayout(calendarFrame);
  calendarLayout->addWidget(chooseFrame);
  calendarLayout->addWidget(periodFrame);

  setupFrame_ = new QWidget(this);
  saveExit_ = new QPushButton(QStringLiteral("&S a v e - E x i t"), this);
  exit_ = new QPushButton(QStringLiteral("&E  x  i  t"), this);
  exit_->setAutoDefault(false);
  saveExit_->setAutoDefault(false);
  connect(saveExit_, &QPushButton::clicked, this, &CalenderWindow::saveExitClicked);
  connect(exit_, &QPushButton::clicked, this, &CalenderWindow::exitClicked);

  auto* top = new QHBoxLayout;
  top->addWidget(picture);
  top->addWidget(heading, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(saveExit_);
  buttons->addWidget(exit_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(calendarFrame);
  layout->addWidget(setupFrame_);
  layout->addLayout(buttons);

  // Today's period.
  const database::CurrentPeriod& period = logic_.context().period;
  weekLabel_->setText(QString::number(period.LocalPeriodWeek));
  periodLabel_->setText(QString::number(period.LocalPeriodMonth));
  internationalWeekLabel_->setText(QString::number(static_cast<int>(period.InternationalWeek)));
  closingNotice_->setVisible(period.ClosingReport == 1);

  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { gridDoubleClicked(row); });
  connect(monthView_, &QCalendarWidget::currentPageChanged, this, &CalenderWindow::showChosenYear);
  showChosenYear(monthView_->yearShown(), monthView_->monthShown());
}

void CalenderWindow::showChosenYear(int year, int month) {
  monthView_->setEnabled(false);
  logic_.showChosenYear(year, month);
  periodLabel_->setText(QString::number(logic_.weeks().periodMonth()));
  refreshGrid();
  monthView_->setEnabled(true);
}

void CalenderWindow::refreshGrid() {
  const auto& weeks = logic_.weeks().grid();
  for (int i = 0; i < 5; ++i) {
    const GridWeek& week = weeks[static_cast<size_t>(i)];
    grid_->item(i + 1, 1)->setText(week.empty() ? QString() : text::DayMonthYearText(week.start));
    grid_->item(i + 1, 2)->setText(week.empty() ? QString() : text::DayMonthYearText(week.end));
    QPushButton* panel = panels_[static_cast<size_t>(i)];
    panel->setText(week.panelCaption());
    panel->setChecked(!week.empty() && week.closing);  // checked: drawn inset
    panel->setEnabled(!week.empty() && week.panelEnabled);
  }
}

void CalenderWindow::gridDoubleClicked(int row) {
  (void)logic_.weeks().doubleClick(monthView_->firstChosen(), monthView_->lastChosen(), row);
  periodLabel_->setText(QString::number(logic_.weeks().periodMonth()));
  refreshGrid();
}

void CalenderWindow::panelClicked(int index) {
  std::optional<QDate> chosen;
  if (monthView_->firstChosen().isValid()) chosen = monthView_->firstChosen();
  logic_.weeks().panelClick(index, chosen);
  refreshGrid();
}

void CalenderWindow::saveExitClicked() {
  launch_(QStringLiteral("Calender Save-Exit"), [this]() -> QCoro::Task<> {
    QPointer<CalenderWindow> self(this);
    const CalendarWindowEnd end = co_await logic_.saveExit();
    if (self && end == CalendarWindowEnd::Saved) done(kSaved);
  });
}

void CalenderWindow::exitClicked() {
  launch_(QStringLiteral("Calender Exit"), [this]() -> QCoro::Task<> {
    QPointer<CalenderWindow> self(this);
    const CalendarWindowEnd end = co_await logic_.exit();
    if (self && end == CalendarWindowEnd::Left) done(kLeft);
  });
}

void CalenderWindow::reject() {
  exitClicked();
}

void CalenderWindow::closeEvent(QCloseEvent* event) {
  event->ignore();  // no close box: Save-Exit or Exit
}

bool CalenderWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == periodLabel_ && event->type() == QEvent::MouseButtonDblClick) {
    logic_.periodNumberDoubleClicked();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace si::calendar::ui
