/*
 * Builds the Calender dialog: a range month view, a five-week grid with one closing-week button
 * per week, today's period labels and, when the logic has a setup editor, the computer-setup and
 * module-map boxes. The widgets only show state and forward input. Grid, button and month events
 * go to logic_.weeks(), and refreshGrid redraws from it. Setup boxes are copied into the editor's
 * SetupBoxes before each editor call and shown back from them. Ping, module test, Save-Exit and
 * Exit run through launch_ and touch widgets after their await only while a QPointer to the window
 * survives. Only Save-Exit or Exit end the dialog.
 */
#include "calendar/ui/calender_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "calendar/calendar_window_logic.h"
#include "calendar/ui/range_month_view.h"
#include "platform/prompter.h"
#include "text/day_serial.h"

namespace si::calendar::ui {

namespace {

// Captions for grid rows 1 to 5; row 0 holds the headings.
const std::array<const char*, 5> kWeekNames{"I", "II", "III", "IV", "V"};
// One caption per module-map row, indexed by the row number.
const std::array<const char*, 12> kModuleRows{
    "Cash and Bank (CB) : ",   "I n v e n t o r y  (IV) : ", "Purchase Order (PO) : ",
    "Account Payable (AP) : ", "Sales Call Cycle (CC) : ",   "Sales Order/Inv  (SO) : ",
    "Account Receive (AR) : ", "Sales Analysis (SA) : ",     "Payroll System (PS) : ",
    "Vehicle Control (VC) : ", "Asset Depreciate ( AD) : ",  "General Ledger (GL) : "};

// The limit is the most characters the box accepts; password boxes mask what is typed.
QLineEdit* Box(QWidget* parent, int limit, bool password = false) {
  auto* box = new QLineEdit(parent);
  box->setMaxLength(limit);
  if (password) box->setEchoMode(QLineEdit::Password);
  return box;
}

// Names: letters and digits only, in capitals.
QString NameText(const QString& typed) {
  QString kept;
  for (const QChar c : typed) {
    if (c.isLetterOrNumber() && c.unicode() < 128) kept += c.toUpper();
  }
  return kept;
}

// No editable flag is set, so the cell can be selected but never edited in place.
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
  // CustomizeWindowHint with only the title hint leaves the title bar without close, minimise or
  // maximise buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setObjectName(QStringLiteral("Calender"));

  auto* picture = new QLabel(this);
  picture->setToolTip(QStringLiteral("World-Class company"));
  const QString folder = logic_.context().protocol.programFolder();
  // A missing or unreadable picture file leaves the label empty.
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
  // Six rows of three columns: row 0 holds headings, so week i of the logic's grid is shown in row
  // i + 1.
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
  // Cells are never edited; a double-click instead accepts the dates chosen in the month view.
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* panelColumn = new QVBoxLayout;
  panelColumn->addWidget(new QLabel(QStringLiteral("Click Closing Week Here"), periodFrame));
  for (int i = 0; i < 5; ++i) {
    auto* panel = new QPushButton(periodFrame);
    panel->setCheckable(true);
    panel->setObjectName(QStringLiteral("SSPanel1_%1").arg(i));
    // Each button passes its own index 0 to 4. It is checkable so that a closing week shows inset.
    connect(panel, &QPushButton::clicked, this, [this, i] { panelClicked(i); });
    panels_[static_cast<size_t>(i)] = panel;
    panelColumn->addWidget(panel);
  }
  auto* hint = new QLabel(QStringLiteral("Double-Click Table to Accept Chosen-Date"), periodFrame);
  auto* todayFrame = new QGroupBox(QStringLiteral("Today Local Calender"), periodFrame);
  periodLabel_ = new QLabel(todayFrame);
  // The filter lets eventFilter catch double-clicks on the period number.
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
  // With auto-default off, Enter in a box presses neither button.
  exit_->setAutoDefault(false);
  saveExit_->setAutoDefault(false);
  connect(saveExit_, &QPushButton::clicked, this, &CalenderWindow::saveExitClicked);
  connect(exit_, &QPushButton::clicked, this, &CalenderWindow::exitClicked);
  // Esc on the Exit button goes through eventFilter to exitClicked, since reject does nothing.
  exitOnEsc(exit_);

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
  // These are today's figures from the context. The period label is replaced at once by the
  // logic's period month when showChosenYear runs below.
  weekLabel_->setText(QString::number(period.LocalPeriodWeek));
  periodLabel_->setText(QString::number(period.LocalPeriodMonth));
  internationalWeekLabel_->setText(QString::number(static_cast<int>(period.InternationalWeek)));
  closingNotice_->setVisible(period.ClosingReport == 1);

  // Without a setup editor, setupFrame_ stays empty and none of the setup widgets exist; activated
  // checks for the editor before touching them.
  if (logic_.setup() != nullptr) buildSetup();

  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { gridDoubleClicked(row); });
  connect(monthView_, &QCalendarWidget::currentPageChanged, this, &CalenderWindow::showChosenYear);
  // Fills the grid for the starting page. Only a later page change emits currentPageChanged.
  showChosenYear(monthView_->yearShown(), monthView_->monthShown());
}

void CalenderWindow::showChosenYear(int year, int month) {
  // The month view takes no input while the logic rebuilds the weeks of the shown year and month.
  monthView_->setEnabled(false);
  logic_.showChosenYear(year, month);
  periodLabel_->setText(QString::number(logic_.weeks().periodMonth()));
  refreshGrid();
  monthView_->setEnabled(true);
}

// An empty week blanks both dates and leaves its button unchecked and disabled, whatever its
// closing or panelEnabled flags say.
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
  // An invalid first chosen date is passed as no date at all.
  if (monthView_->firstChosen().isValid()) chosen = monthView_->firstChosen();
  logic_.weeks().panelClick(index, chosen);
  refreshGrid();
}

// The handlers below hold a reference to the editor returned here. They rely on logic_.setup()
// staying the same object while the window lives.
void CalenderWindow::buildSetup() {
  SetupEditor& setup = *logic_.setup();
  auto* columns = new QHBoxLayout(setupFrame_);
  columns->setContentsMargins(0, 0, 0, 0);

  auto* computer = new QGroupBox(QStringLiteral("COMPUTER SETUP"), setupFrame_);
  option1_ = new QRadioButton(QStringLiteral("As &Server"), computer);
  text1_ = Box(computer, 15);
  text3_ = Box(computer, 8, true);
  combo2_ = new QComboBox(computer);
  // The entries' order is the one SetupBoxes::module indexes, since showSetupBoxes selects by that
  // number.
  for (const QString& entry : ModuleListEntries()) combo2_->addItem(entry);
  ping_ = new QPushButton(QStringLiteral("&Ping"), computer);
  label8_ = new QLabel(computer);
  label8_->setStyleSheet(QStringLiteral("color: red"));
  auto* stations = new QGroupBox(QStringLiteral("WORK STATION REGISTRATION"), computer);
  text2_ = Box(stations, kStationNameLimit);
  text4_ = Box(stations, 8, true);
  addNew_ = new QPushButton(QStringLiteral("&Add New"), stations);
  remove_ = new QPushButton(QStringLiteral("Re&move"), stations);
  combo1_ = new QComboBox(stations);
  auto* stationLayout = new QGridLayout(stations);
  stationLayout->addWidget(new QLabel(QStringLiteral("Work-Station Name  :"), stations), 0, 0);
  stationLayout->addWidget(text2_, 0, 1);
  stationLayout->addWidget(new QLabel(QStringLiteral("Password  :"), stations), 1, 0);
  stationLayout->addWidget(text4_, 1, 1);
  stationLayout->addWidget(addNew_, 0, 2);
  stationLayout->addWidget(remove_, 1, 2);
  stationLayout->addWidget(new QLabel(QStringLiteral("&Registered Work-Station Name :"), stations), 2, 0);
  stationLayout->addWidget(combo1_, 2, 1, 1, 2);
  text7_ = Box(computer, 10);
  check11_ = new QCheckBox(QStringLiteral("Bypass Server Login-Password"), computer);
  auto* computerLayout = new QGridLayout(computer);
  computerLayout->addWidget(option1_, 0, 0);
  computerLayout->addWidget(new QLabel(QStringLiteral("Info-Center Address :"), computer), 1, 0);
  computerLayout->addWidget(text1_, 1, 1);
  computerLayout->addWidget(ping_, 1, 2);
  computerLayout->addWidget(label8_, 1, 3);
  computerLayout->addWidget(new QLabel(QStringLiteral("Login Password :"), computer), 2, 0);
  computerLayout->addWidget(text3_, 2, 1);
  computerLayout->addWidget(new QLabel(QStringLiteral("Module"), computer), 3, 0);
  computerLayout->addWidget(combo2_, 3, 1);
  computerLayout->addWidget(stations, 4, 0, 1, 4);
  computerLayout->addWidget(new QLabel(QStringLiteral("Please enter your Location Name : "), computer), 5, 0);
  computerLayout->addWidget(text7_, 5, 1);
  computerLayout->addWidget(check11_, 6, 0, 1, 2);

  auto* map = new QGroupBox(QStringLiteral("QOV(R) System - MODULE MAP"), setupFrame_);
  auto* mapLayout = new QGridLayout(map);
  const char* headings[] = {"Module Installed", "TCP / IP", "Password", "Ping", "Result"};
  for (int c = 0; c < 5; ++c) mapLayout->addWidget(new QLabel(QLatin1String(headings[c]), map), 0, c);
  // One row per module; the address, password, test and result arrays share the row index k.
  for (int i = 0; i < kModuleCount; ++i) {
    const size_t k = static_cast<size_t>(i);
    mapAddress_[k] = Box(map, 15);
    mapPassword_[k] = Box(map, 8, true);
    mapTest_[k] = new QPushButton(map);
    mapTest_[k]->setFixedWidth(24);
    mapResult_[k] = new QLabel(QStringLiteral("<-- Click"), map);
    mapLayout->addWidget(new QLabel(QLatin1String(kModuleRows[k]), map), i + 1, 0);
    mapLayout->addWidget(mapAddress_[k], i + 1, 1);
    mapLayout->addWidget(mapPassword_[k], i + 1, 2);
    mapLayout->addWidget(mapTest_[k], i + 1, 3);
    mapLayout->addWidget(mapResult_[k], i + 1, 4);
    // The row number tells moduleTestClicked which address and password boxes to test.
    connect(mapTest_[k], &QPushButton::clicked, this, [this, i] { moduleTestClicked(i); });
  }
  columns->addWidget(computer);
  columns->addWidget(map);
  // The boxes are filled from the editor before any handler is connected.
  showSetupBoxes();

  // Each box handler first copies every text box into SetupBoxes, so the editor step sees what is
  // typed now and not only the box that fired.
  connect(option1_, &QRadioButton::clicked, this, [this, &setup] {
    readSetupBoxes();
    setup.chooseServerRole();
  });
  connect(text1_, &QLineEdit::editingFinished, this, [this, &setup] {
    readSetupBoxes();
    setup.leaveAddress();
  });
  connect(text3_, &QLineEdit::editingFinished, this, [this, &setup] {
    readSetupBoxes();
    setup.leaveLoginPassword();
  });
  connect(text7_, &QLineEdit::editingFinished, this, [this, &setup] {
    readSetupBoxes();
    setup.leaveLocation();
  });
  connect(text7_, &QLineEdit::returnPressed, text1_, [this] { text1_->setFocus(); });
  // textEdited fires only on typing, not on setText, so rewriting the text does not re-enter; for
  // example "pc-1" becomes "PC1".
  connect(text2_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    const QString kept = NameText(typed);
    if (kept != typed) text2_->setText(kept);
  });
  connect(text7_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    const QString kept = NameText(typed);
    if (kept != typed) text7_->setText(kept);
  });
  connect(combo2_, &QComboBox::activated, this, [this, &setup](int index) {
    setup.chooseModule(index);
    // The combo is set back from the editor, which may keep or change the chosen module.
    combo2_->setCurrentIndex(setup.boxes().module);
  });
  connect(check11_, &QCheckBox::clicked, this, [&setup](bool ticked) { setup.setBypassLogin(ticked); });
  // Choosing a registered station changes the boxes, so all of them are shown again.
  connect(combo1_, &QComboBox::activated, this, [this, &setup](int index) {
    setup.chooseStation(index);
    showSetupBoxes();
  });
  connect(addNew_, &QPushButton::clicked, this, [this, &setup] {
    readSetupBoxes();
    setup.addStation();
    showSetupBoxes();
    text2_->setFocus();
  });
  connect(remove_, &QPushButton::clicked, this, [this, &setup] {
    readSetupBoxes();
    setup.removeStation();
    showSetupBoxes();
  });
  connect(ping_, &QPushButton::clicked, this, &CalenderWindow::pingClicked);
  // Esc on any of these runs Exit; the location box, module combo and bypass check are not among
  // them.
  for (QWidget* control :
       std::initializer_list<QWidget*>{combo1_, addNew_, remove_, text1_, text2_, text3_, text4_})
    exitOnEsc(control);
}

// Registers the control for eventFilter's Esc check.
void CalenderWindow::exitOnEsc(QWidget* control) {
  control->installEventFilter(this);
  escControls_.push_back(control);
}

// Runs on every window activation. In role 1 the address box takes focus, and the boxes are copied
// into the editor before logic_.activate runs.
void CalenderWindow::activated() {
  SetupEditor* setup = logic_.setup();
  if (setup != nullptr) {
    if (setup->boxes().role == 1) text1_->setFocus();
    readSetupBoxes();
  }
  logic_.activate();
  refreshGrid();
}

void CalenderWindow::showSetupBoxes() {
  // Needs a setup editor. The station combo is cleared and refilled so that it matches the
  // editor's list, then the chosen station is selected.
  const SetupBoxes& b = logic_.setup()->boxes();
  text1_->setText(b.address);
  text3_->setText(b.loginPassword);
  text7_->setText(b.location);
  text2_->setText(b.stationName);
  text4_->setText(b.stationPassword);
  combo2_->setCurrentIndex(b.module);
  option1_->setChecked(b.role == 2);
  check11_->setChecked(b.bypassLogin);
  combo1_->clear();
  combo1_->addItems(b.stations);
  combo1_->setCurrentIndex(b.chosenStation);
  for (size_t i = 0; i < mapAddress_.size(); ++i) {
    mapAddress_[i]->setText(b.mapAddress[i]);
    mapPassword_[i]->setText(b.mapPassword[i]);
  }
}

// Only text boxes are copied; the module, role, bypass and station choice reach the editor through
// their own handlers.
void CalenderWindow::readSetupBoxes() {
  SetupBoxes& b = logic_.setup()->boxes();
  b.address = text1_->text();
  b.loginPassword = text3_->text();
  b.location = text7_->text();
  b.stationName = text2_->text();
  b.stationPassword = text4_->text();
  for (size_t i = 0; i < mapAddress_.size(); ++i) {
    b.mapAddress[i] = mapAddress_[i]->text();
    b.mapPassword[i] = mapPassword_[i]->text();
  }
}

void CalenderWindow::pingClicked() {
  // Without a tester, the click does nothing.
  if (logic_.tests() == nullptr) return;
  // The old result is cleared so that it does not stay up while the new ping runs.
  label8_->clear();
  launch_(QStringLiteral("Calender Ping"), [this]() -> QCoro::Task<> {
    // The window may have been deleted during the await. Widgets are touched afterwards only while
    // self is set, and an empty result leaves the label blank.
    QPointer<CalenderWindow> self(this);
    const std::optional<QString> result = co_await logic_.tests()->pingInfoCenter(text1_->text());
    if (!self || !result) co_return;
    label8_->setText(*result);
    // Any answer other than "Good TCP/IP" selects the address for retyping.
    if (*result != QStringLiteral("Good TCP/IP")) {
      text1_->setFocus();
      text1_->selectAll();
    }
  });
}

void CalenderWindow::moduleTestClicked(int row) {
  QLineEdit* address = mapAddress_[static_cast<size_t>(row)];
  // A blank or spaces-only address shows the prompt and focuses the box; no test starts, even when
  // a tester exists.
  if (address->text().trimmed().isEmpty()) {
    platform::Prompt prompt;
    prompt.text = QStringLiteral("You must enter TCP/IP before Pinging...");
    logic_.context().prompter.notify(prompt);
    address->setFocus();
    return;
  }
  if (logic_.tests() == nullptr) return;
  launch_(QStringLiteral("Calender module test"), [this, row]() -> QCoro::Task<> {
    QPointer<CalenderWindow> self(this);
    const size_t k = static_cast<size_t>(row);
    const std::optional<QString> result =
        co_await logic_.tests()->testModule(row, mapAddress_[k]->text(), mapPassword_[k]->text());
    if (self && result) mapResult_[k]->setText(*result);
  });
}

void CalenderWindow::saveExitClicked() {
  // Text still being typed has not yet fired editingFinished, so it is copied here to be saved.
  if (logic_.setup() != nullptr) readSetupBoxes();
  launch_(QStringLiteral("Calender Save-Exit"), [this]() -> QCoro::Task<> {
    QPointer<CalenderWindow> self(this);
    const CalendarWindowEnd end = co_await logic_.saveExit();
    // Only a save that succeeds closes the window; otherwise it stays open.
    if (self && end == CalendarWindowEnd::Saved) done(kSaved);
  });
}

void CalenderWindow::exitClicked() {
  launch_(QStringLiteral("Calender Exit"), [this]() -> QCoro::Task<> {
    QPointer<CalenderWindow> self(this);
    const CalendarWindowEnd end = co_await logic_.exit();
    // The window closes only when the logic reports Left.
    if (self && end == CalendarWindowEnd::Left) done(kLeft);
  });
}

// An empty reject means the dialog's own Esc handling and any other reject path never close the
// window.
void CalenderWindow::reject() {}

bool CalenderWindow::event(QEvent* event) {
  // The base handler still sees the event after activated has run.
  if (event->type() == QEvent::WindowActivate) activated();
  return QDialog::event(event);
}

void CalenderWindow::closeEvent(QCloseEvent* event) {
  // Closing attempts from the system are refused.
  event->ignore();  // no close box: Save-Exit or Exit
}

bool CalenderWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == periodLabel_ && event->type() == QEvent::MouseButtonDblClick) {
    logic_.periodNumberDoubleClicked();
    // The double-click is consumed so that the label handles it no further.
    return true;
  }
  // Esc is taken over only on the registered controls and then consumed; Esc anywhere else reaches
  // the empty reject.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      std::find(escControls_.begin(), escControls_.end(), watched) != escControls_.end()) {
    exitClicked();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace si::calendar::ui
