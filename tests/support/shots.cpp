/*
 * Helpers for picture programs. ShotsMain sets up the QApplication and hands draw the folder named
 * on the command line. SaveShot shows a widget, pumps ready events so it lays out and paints, then
 * saves its grab.
 */
#include "support/shots.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

#include "support/event_pump.h"

namespace si::test {

bool SaveShot(QWidget& window, const QString& file) {
  window.show();
  PumpReady();
  if (window.grab().save(file)) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
  return false;
}

int ShotsMain(int argc, char** argv, const char* program, const std::function<bool(const QDir&)>& draw) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", program);
    return 2;
  }
  return draw(QDir(QString::fromLocal8Bit(argv[1]))) ? 0 : 1;
}

}  // namespace si::test
