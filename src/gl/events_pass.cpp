/*
 * Yields once to the event loop through a zero-delay single-shot timer.
 */
#include "gl/events_pass.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace si::gl {

QCoro::Task<> LetEventsRun() {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(0);
  co_await timer;
}

}  // namespace si::gl
