#pragma once

#include <QMainWindow>

#include <array>
#include <functional>

#include "startup/main_window_logic.h"
#include "startup/main_window_view.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;

namespace si::net {
class Counters;
}

namespace si::startup {
class CommandLauncher;
}

namespace si::startup::ui {

// The main window: header, logo, the ten status panels, the version panel and the menus. Commands go
// to MainWindowLogic; the start-up drives the window through MainWindowView.
class ServerSIWindow : public QMainWindow, public MainWindowView {
  Q_OBJECT
 public:
  // masterClients: the caption of the server master's client count (may be empty).
  ServerSIWindow(net::Counters& counters, CommandLauncher& launcher,
                 std::function<QString()> masterClients = {}, QWidget* parent = nullptr);
  ~ServerSIWindow() override;

  // The commands behind the menus; set once before the window is shown.
  void setLogic(MainWindowLogic* logic);
  // The status panels show the counters as they are now.
  void refreshPanels();

  // MainWindowView
  void loadPictures(const QString& logoFile, const QString& pictureFile) override;
  void setVersionCaption(const QString& caption) override;
  void setAutoStartEnabled(bool enabled) override;
  void showWindow() override;
  database::WindowPlacement placement() const override;
  void applyPlacement(const database::StoredPlacement& stored) override;
  void prepareExit(const QString& caption) override;
  void showHiddenEntries() override;
  void unload() override;

  QAction* action(const QString& name) const;
  QLabel* statusPanel(int index) const;
  QLabel* versionPanel() const { return version_; }
  QMenu* helpMenu() const { return help_; }

  // The panel gesture of the hidden maintenance mode (a right click), the logo's double click, the header
  // panel's click.
  void statusPanelGesture(int index);
  void logoDoubleClicked();
  void headerClicked();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* addCommand(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& shortcut,
                      std::function<QCoro::Task<>()> command);
  void buildMenus();

  net::Counters& counters_;
  CommandLauncher& launcher_;
  std::function<QString()> masterClients_;
  MainWindowLogic* logic_ = nullptr;
  QFrame* header_;
  QLabel* logo_;
  QLabel* picture_;
  QLabel* version_;
  std::array<QLabel*, kStatusPanelCount> panels_{};
  QMenu* help_ = nullptr;
  bool exitRunning_ = false;
};

}  // namespace si::startup::ui
