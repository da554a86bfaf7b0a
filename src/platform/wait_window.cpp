/*
 * Headless wait window: captions go to the si.wait log, and the caption, visibility and progress
 * are kept in members for tests to read.
 */
#include "platform/wait_window.h"

#include <QLoggingCategory>

namespace si::platform {

namespace {
Q_LOGGING_CATEGORY(lcWait, "si.wait")
}

void LoggingWaitWindow::setCaption(const QString& caption) {
  caption_ = caption;
  qCInfo(lcWait).noquote() << caption;
}

void LoggingWaitWindow::showProgress(int minimum, int maximum) {
  progressVisible_ = true;
  // maximum is not kept; only the start value and the bar's visibility are recorded.
  progress_ = minimum;
  (void)maximum;
}

}  // namespace si::platform
