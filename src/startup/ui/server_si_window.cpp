/*
 * Builds the server's main window and implements MainWindowView on it. The constructor places the
 * header, logo, ten status panels, picture and version panel at twip positions, then builds the
 * menus. Menu commands are named actions that launch MainWindowLogic coroutines through
 * CommandLauncher, and only once setLogic has supplied a logic. refreshPanels copies net::Counters
 * into the counter panels. placement and applyPlacement convert between window pixels and stored
 * twips. eventFilter forwards mouse gestures on the header, logo and panels to the logic. A close
 * is refused until the logic reports an unload, and only one Exit coroutine runs at a time.
 */
#include "startup/ui/server_si_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>

#include "net/service_identity.h"
#include "platform/ui/top_most.h"
#include "startup/command_launcher.h"
#include "text/display_format.h"

namespace si::startup::ui {

namespace {

using platform::ui::TwipsToPixels;

// A fixed factor used by placement() to turn pixels back into twips for storage. It does not query
// the screen.
constexpr int kTwipsPerPixel = 15;

void Place(QWidget* widget, int left, int top, int width, int height) {
  widget->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

// The panel fills its background automatically, so the Window colour that refreshPanels sets in
// its palette is actually drawn.
QLabel* Panel(QWidget* parent) {
  auto* panel = new QLabel(parent);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setAlignment(Qt::AlignCenter);
  panel->setAutoFillBackground(true);
  return panel;
}

// Left and width of the ten status panels (twips), all at top 1005, 255 high.
constexpr std::array<std::pair<int, int>, kStatusPanelCount> kPanelPlaces{{{3240, 1215},
                                                                           {4560, 495},
                                                                           {5280, 1215},
                                                                           {6600, 495},
                                                                           {7320, 1215},
                                                                           {8640, 495},
                                                                           {120, 1575},
                                                                           {1800, 1215},
                                                                           {9240, 1815},
                                                                           {11160, 570}}};

// The captions of the label panels beside the counters.
const std::array<const char*, kStatusPanelCount> kPanelLabels{"Report :",      nullptr, "Invoice :",  nullptr,
                                                              "Transaction :", nullptr, "Received :", nullptr,
                                                              "Master :",      nullptr};

}  // namespace

ServerSIWindow::ServerSIWindow(net::Counters& counters, CommandLauncher& launcher,
                               std::function<QString()> masterClients, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      counters_(counters),
      launcher_(launcher),
      masterClients_(std::move(masterClients)) {
  setWindowTitle(QStringLiteral("SALES-INVOICE Pello by Marvane International"));
  auto* body = new QWidget(this);
  setCentralWidget(body);

  header_ = new QFrame(body);
  header_->setFrameShape(QFrame::Panel);
  header_->setFrameShadow(QFrame::Raised);
  Place(header_, 120, 0, 9015, 975);
  auto* title = new QLabel(QStringLiteral("SALES-INVOICE Server"), header_);
  QFont font = title->font();
  font.setBold(true);
  font.setPointSize(font.pointSize() + 8);
  title->setFont(font);
  title->setAlignment(Qt::AlignCenter);
  title->setGeometry(header_->rect());
  header_->installEventFilter(this);
  // The title covers the whole header. Without this attribute, the title would take the mouse
  // release and header_'s filter would never see the click.
  title->setAttribute(Qt::WA_TransparentForMouseEvents);

  logo_ = new QLabel(QStringLiteral("Marvane"), body);
  logo_->setToolTip(QStringLiteral("World-Class company"));
  logo_->setAlignment(Qt::AlignCenter);
  logo_->setFrameShape(QFrame::Box);
  Place(logo_, 9240, 0, 2505, 975);
  logo_->installEventFilter(this);

  // Each panel gets its rectangle from kPanelPlaces. Even indices 0 to 8 hold fixed captions, and
  // odd indices hold the values that refreshPanels writes. Index 1 sits beside "Report :" and
  // index 9 beside "Master :".
  for (int i = 0; i < kStatusPanelCount; ++i) {
    panels_[i] = Panel(body);
    Place(panels_[i], kPanelPlaces[i].first, 1005, kPanelPlaces[i].second, 255);
    if (kPanelLabels[i]) panels_[i]->setText(QLatin1String(kPanelLabels[i]));
    // Every panel is filtered so that a right click on it reaches statusPanelGesture with its
    // index.
    panels_[i]->installEventFilter(this);
  }

  picture_ = new QLabel(body);
  picture_->setToolTip(QStringLiteral("World-Class Company"));
  picture_->setFrameShape(QFrame::StyledPanel);
  Place(picture_, 240, 1320, 11445, 4395);

  auto* frame = new QFrame(body);
  frame->setFrameShape(QFrame::Box);
  Place(frame, 240, 5760, 11535, 2175);
  version_ = new QLabel(frame);
  version_->setFrameShape(QFrame::Panel);
  version_->setFrameShadow(QFrame::Sunken);
  Place(version_, 360, 1815, 6000, 255);

  buildMenus();
  setMaximumSize(TwipsToPixels(kMaxWindowWidth), TwipsToPixels(kMaxWindowHeight));
  // The window as designed shows the header and the status panels; the rest shows when enlarged.
  body->setMinimumSize(TwipsToPixels(11400), TwipsToPixels(1290));
  // The temporary minimum on the central widget makes minimumSizeHint cover 11400 by 1290 twips of
  // working area plus the menu bar, so the window opens at that size. Clearing the minimum
  // afterwards lets the user shrink the window below it.
  resize(minimumSizeHint());
  body->setMinimumSize(0, 0);
  move(TwipsToPixels(60), TwipsToPixels(930));
  // Fills the counter panels once, so they are not blank before the first refresh.
  refreshPanels();
}

ServerSIWindow::~ServerSIWindow() = default;

// Enables each menu command only if the logic's MenuWindows holds the matching window. A null
// logic leaves every menu state as it was, and addCommand's handlers then launch nothing.
void ServerSIWindow::setLogic(MainWindowLogic* logic) {
  logic_ = logic;
  if (!logic_) return;
  const MenuWindows& windows = logic_->windows();
  action(QStringLiteral("mnuCalenderMaintenance"))->setEnabled(static_cast<bool>(windows.calendar));
  action(QStringLiteral("mnuBackUpAndRestore"))->setEnabled(static_cast<bool>(windows.backupAndRestore));
  action(QStringLiteral("mnuImportARDataFromOthers"))->setEnabled(static_cast<bool>(windows.importARData));
  action(QStringLiteral("mnuAutoStartSetting"))->setEnabled(static_cast<bool>(windows.autoStart));
  action(QStringLiteral("mnuWordsMaintenance"))->setEnabled(static_cast<bool>(windows.wordsMaintenance));
  action(QStringLiteral("mnuImportConsolidation"))
      ->setEnabled(static_cast<bool>(windows.importConsolidation));
  action(QStringLiteral("mnuCompareSLvsGLDetailsJournal"))
      ->setEnabled(static_cast<bool>(windows.compareSLvsGL));
  // The general-ledger entry starts hidden and disabled. Both states follow the same condition
  // here.
  QAction* ledger = action(QStringLiteral("mnuGeneralLedger"));
  ledger->setVisible(static_cast<bool>(windows.generalLedger));
  ledger->setEnabled(static_cast<bool>(windows.generalLedger));
}

// The object name is what action() looks up with findChild. It is also the name under which the
// launcher runs the command. An entry without a command gets no connection, so the caller wires it
// itself, as Exit and Re-Fresh are.
QAction* ServerSIWindow::addCommand(QMenu* menu, const QString& name, const QString& caption,
                                    const QKeySequence& shortcut, std::function<QCoro::Task<>()> command) {
  QAction* act = menu->addAction(caption);
  act->setObjectName(name);
  if (!shortcut.isEmpty()) act->setShortcut(shortcut);
  if (command) {
    // The name and the command are captured by value. Each trigger checks logic_ at the moment it
    // fires, not when the menu was built.
    connect(act, &QAction::triggered, this, [this, name, command] {
      if (logic_) launcher_.launch(name, command);
    });
  }
  return act;
}

void ServerSIWindow::buildMenus() {
  // Separators are named so that action() can find them. showHiddenEntries, for example, reveals
  // sepAutoStart.
  auto separator = [](QMenu* menu, const QString& name, bool visible = true) {
    QAction* sep = menu->addSeparator();
    sep->setObjectName(name);
    sep->setVisible(visible);
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  QMenu* maintenance = file->addMenu(QStringLiteral("&Maintenance"));
  addCommand(maintenance, QStringLiteral("mnuCalenderMaintenance"), QStringLiteral("&Calender"), Qt::Key_F2,
             [this] { return logic_->CalenderMaintenance(); });
  separator(maintenance, QStringLiteral("sepMaster"), false);
  // Master Customer has no command and stays hidden and disabled. Nothing in this class changes
  // that.
  QAction* principal = addCommand(maintenance, QStringLiteral("mnuPrincipalMaintenance"),
                                  QStringLiteral("&Master Customer"), {}, {});
  principal->setVisible(false);
  principal->setEnabled(false);
  separator(maintenance, QStringLiteral("sepMasterPrincipal"), false);
  QAction* ledger =
      addCommand(maintenance, QStringLiteral("mnuGeneralLedger"), QStringLiteral("&General Ledger"), {},
                 [this] { return logic_->GeneralLedger(); });
  ledger->setVisible(false);
  ledger->setEnabled(false);
  separator(maintenance, QStringLiteral("sepWords"));
  addCommand(maintenance, QStringLiteral("mnuWordsMaintenance"), QStringLiteral("&Word's Maintenance"), {},
             [this] { return logic_->WordsMaintenance(); });
  addCommand(maintenance, QStringLiteral("mnuImportConsolidation"), QStringLiteral("Import C&onsolidation"),
             {}, [this] { return logic_->ImportConsolidation(); });
  separator(file, QStringLiteral("sepCalender"));
  addCommand(file, QStringLiteral("mnuBackUpAndRestore"), QStringLiteral("&BackUp And Restore"),
             QKeySequence(Qt::CTRL | Qt::Key_B), [this] { return logic_->BackUpAndRestore(); });
  separator(file, QStringLiteral("sepBackUpAndRestore"));
  QAction* exit = addCommand(file, QStringLiteral("mnuExit"), QStringLiteral("E &x i t"),
                             QKeySequence(Qt::CTRL | Qt::Key_X), {});
  // Exit calls close(), so it goes through closeEvent and the logic's Exit instead of quitting
  // directly.
  connect(exit, &QAction::triggered, this, [this] { close(); });

  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  QAction* refresh =
      addCommand(view, QStringLiteral("mnuReFresh"), QStringLiteral("&Re-Fresh"), Qt::Key_F5, {});
  // Refresh calls the logic synchronously rather than through the launcher.
  connect(refresh, &QAction::triggered, this, [this] {
    if (logic_) logic_->Refresh();
  });

  QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
  addCommand(tools, QStringLiteral("mnuImportARDataFromOthers"),
             QStringLiteral("&Import AR Data from Others"), Qt::Key_F11,
             [this] { return logic_->ImportARDataFromOthers(); });
  separator(tools, QStringLiteral("sepImportARData"));
  addCommand(tools, QStringLiteral("mnuSaveScreenPosition"), QStringLiteral("&Save Screen Position"),
             QKeySequence(Qt::CTRL | Qt::Key_S), [this] { return logic_->SaveScreenPosition(); });
  separator(tools, QStringLiteral("sepScreen"));
  addCommand(tools, QStringLiteral("mnuAutoStartSetting"), QStringLiteral("&Auto-Start Setting"),
             QKeySequence(Qt::CTRL | Qt::Key_A), [this] { return logic_->AutoStartSetting(); });
  separator(tools, QStringLiteral("sepAutoStart"), false);
  QAction* compare =
      addCommand(tools, QStringLiteral("mnuCompareSLvsGLDetailsJournal"),
                 QStringLiteral("&Compare SI vs GL Details Journal"), QKeySequence(Qt::CTRL | Qt::Key_C),
                 [this] { return logic_->CompareSLvsGLDetailsJournal(); });
  // The compare entry starts hidden. showHiddenEntries makes it visible together with its
  // separator.
  compare->setVisible(false);

  help_ = menuBar()->addMenu(QStringLiteral("&Help"));
  help_->addAction(QStringLiteral("&Information  Desk"))->setObjectName(QStringLiteral("mnuInfoDesk"));
  separator(help_, QStringLiteral("sepInfoDesk"));
  help_->addAction(QStringLiteral("&Version"))->setObjectName(QStringLiteral("mnuVersion"));
  // The whole Help menu is hidden, and its two entries have no handlers here.
  help_->menuAction()->setVisible(false);
}

// findChild searches all descendants and returns the first action with this name, or null if there
// is none.
QAction* ServerSIWindow::action(const QString& name) const {
  return findChild<QAction*>(name);
}

// at() throws std::out_of_range for any index outside 0 to 9.
QLabel* ServerSIWindow::statusPanel(int index) const {
  return panels_.at(static_cast<size_t>(index));
}

void ServerSIWindow::refreshPanels() {
  // For one counter family this sets the caption, a red background while the counter is in alert
  // or the default button colour otherwise, and disables the panel when the family is not
  // listening.
  auto showCount = [this](int index, net::Family family) {
    const net::ClientPanel& panel = counters_.panel(family);
    QLabel* label = panels_[index];
    label->setText(panel.caption);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, panel.alert ? QColor(192, 0, 0) : QPalette().color(QPalette::Button));
    label->setPalette(palette);
    label->setEnabled(panel.listening);
  };
  showCount(1, net::Family::Report);
  showCount(3, net::Family::Invoice);
  showCount(5, net::Family::Transaction);
  // Panel 7, beside "Received :", shows the received-transaction count formatted by CountText.
  panels_[7]->setText(text::CountText(static_cast<double>(counters_.receivedTransactions())));
  // Panel 9 is updated only when a masterClients callback was given. Otherwise it keeps its last
  // text.
  if (masterClients_) panels_[9]->setText(masterClients_());
}

// A file that cannot be loaded leaves that label's current content in place.
void ServerSIWindow::loadPictures(const QString& logoFile, const QString& pictureFile) {
  const QPixmap logo(logoFile);
  if (!logo.isNull()) logo_->setPixmap(logo.scaled(logo_->size(), Qt::KeepAspectRatio));
  const QPixmap picture(pictureFile);
  if (!picture.isNull()) picture_->setPixmap(picture.scaled(picture_->size(), Qt::KeepAspectRatio));
}

void ServerSIWindow::setVersionCaption(const QString& caption) {
  version_->setText(caption);
}

// Passing true does not enable the entry. The entry keeps whatever state setLogic gave it.
void ServerSIWindow::setAutoStartEnabled(bool enabled) {
  if (!enabled) action(QStringLiteral("mnuAutoStartSetting"))->setEnabled(false);
}

void ServerSIWindow::showWindow() {
  show();
}

database::WindowPlacement ServerSIWindow::placement() const {
  database::WindowPlacement p;
  // State code 1 means minimized, 2 means maximized and 0 means neither. Minimized is checked
  // first.
  p.windowState = isMinimized() ? 1 : isMaximized() ? 2 : 0;
  // The size is the window's working area below the menu bar, as the window's design gives it.
  const QRect frame = frameGeometry();
  // Position comes from the outer frame and size from the central widget. For example, a frame at
  // (100, 50) pixels with a 760-pixel-wide working area stores left 1500, top 750 and width 11400
  // twips.
  p.left = frame.left() * kTwipsPerPixel;
  p.top = frame.top() * kTwipsPerPixel;
  p.width = centralWidget()->width() * kTwipsPerPixel;
  p.height = centralWidget()->height() * kTwipsPerPixel;
  return p;
}

// Each stored field is optional, and an absent field keeps the current value. The window state is
// applied first, then the position, then the size.
void ServerSIWindow::applyPlacement(const database::StoredPlacement& stored) {
  if (stored.windowState) {
    if (*stored.windowState == 1) {
      showMinimized();
    } else if (*stored.windowState == 2) {
      showMaximized();
    }
  }
  QPoint position = pos();
  if (stored.top) position.setY(TwipsToPixels(*stored.top));
  if (stored.left) position.setX(TwipsToPixels(*stored.left));
  move(position);
  QSize area = centralWidget()->size();
  if (stored.height) area.setHeight(TwipsToPixels(MainWindowLogic::CapHeight(*stored.height)));
  if (stored.width) area.setWidth(TwipsToPixels(MainWindowLogic::CapWidth(*stored.width)));
  // The stored size covers only the working area, the same area placement() records, so the menu
  // bar's height is added back. Height and width pass through MainWindowLogic's caps before
  // conversion.
  resize(area.width(), area.height() + menuBar()->height());
}

void ServerSIWindow::prepareExit(const QString& caption) {
  setEnabled(false);
  setWindowTitle(caption);
  // repaint() paints immediately instead of waiting for the event loop, so the disabled window and
  // new caption appear before the exit work continues.
  repaint();
}

void ServerSIWindow::showHiddenEntries() {
  for (const char* name : {"sepAutoStart", "mnuCompareSLvsGLDetailsJournal"}) {
    // A name that matches no action is skipped.
    if (QAction* act = action(QLatin1String(name))) act->setVisible(true);
  }
}

void ServerSIWindow::unload() {
  // Goes through closeEvent, which accepts only when there is no logic or the logic reports that
  // an unload was requested.
  close();
}

void ServerSIWindow::statusPanelGesture(int index) {
  if (logic_) logic_->TrackStatusPanelClicks(index);
}

void ServerSIWindow::logoDoubleClicked() {
  if (logic_) logic_->LogoDoubleClicked();
}

void ServerSIWindow::headerClicked() {
  if (logic_) logic_->HeaderClicked();
}

bool ServerSIWindow::eventFilter(QObject* watched, QEvent* event) {
  // Each handled gesture is consumed. Other events on the watched widgets go to the base filter.
  if (watched == logo_ && event->type() == QEvent::MouseButtonDblClick) {
    logoDoubleClicked();
    return true;
  }
  if (watched == header_ && event->type() == QEvent::MouseButtonRelease) {
    headerClicked();
    return true;
  }
  // A right-button press is checked on any watched object, but it counts only when the object is
  // one of the ten panels.
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    for (int i = 0; i < kStatusPanelCount; ++i) {
      if (watched == panels_[i]) {
        statusPanelGesture(i);
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void ServerSIWindow::closeEvent(QCloseEvent* event) {
  // With no logic, or once the logic has asked to unload, the window closes normally.
  if (!logic_ || logic_->UnloadRequested()) {
    event->accept();
    return;
  }
  event->ignore();
  // exitRunning_ stops repeated close attempts from starting a second Exit while one is still
  // awaited.
  if (exitRunning_) return;
  exitRunning_ = true;
  QPointer<ServerSIWindow> window(this);
  launcher_.launch(QStringLiteral("mnuExit"), [this, window]() -> QCoro::Task<> {
    (void)co_await logic_->Exit();
    // The flag is reset only if the window still exists after Exit, so a later close can start
    // Exit again.
    if (window) exitRunning_ = false;
  });
}

}  // namespace si::startup::ui
