#include "startup/main_window_view.h"

#include <algorithm>

#include "startup/log.h"

namespace si::startup {

void HeadlessMainView::setVersionCaption(const QString& caption) {
  versionCaption_ = caption;
  qCInfo(lcStartup).noquote() << caption;
}

void HeadlessMainView::applyPlacement(const database::StoredPlacement& stored) {
  if (stored.windowState) placement_.windowState = *stored.windowState;
  if (stored.top) placement_.top = *stored.top;
  if (stored.left) placement_.left = *stored.left;
  // Each stored value is applied on its own; a stored height of 9000 becomes 8820, and absent
  // values keep the current placement.
  if (stored.height) placement_.height = std::min(*stored.height, kMaxWindowHeight);
  if (stored.width) placement_.width = std::min(*stored.width, kMaxWindowWidth);
}

void HeadlessMainView::prepareExit(const QString& caption) {
  qCInfo(lcStartup).noquote() << caption;
}

}  // namespace si::startup
