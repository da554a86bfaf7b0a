#include "platform/ui/top_most.h"

#include <QWidget>

namespace si::platform::ui {

namespace {
void SetStaysOnTop(QWidget* window, bool onTop) {
  if (window == nullptr) return;
  const QRect geometry = window->geometry();
  const bool visible = window->isVisible();
  // Changing window flags hides the window and may let the window manager place it anew.
  window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  window->setGeometry(geometry);
  if (visible) window->show();
}
}  // namespace

void MakeTopMost(QWidget* window) {
  SetStaysOnTop(window, true);
}
void MakeNotTopMost(QWidget* window) {
  SetStaysOnTop(window, false);
}

}  // namespace si::platform::ui
