/*
 * Drives the Qt event loop for tests, either until a condition holds within a real-time bound or
 * until no ready events remain.
 */
#include "support/event_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace si::test {

// Checks done() before the first wait, after each wait and once more when the limit runs out, so a
// condition met on the last pass still counts.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  if (done()) return true;
  QElapsedTimer clock;
  clock.start();
  // Wakes the blocking wait below now and then, so the limit is checked.
  QTimer tick;
  // Without this 5 ms timer, a wait with no events could block past the limit.
  tick.start(5);
  while (clock.elapsed() < limit.count()) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::eventDispatcher()->processEvents(QEventLoop::WaitForMoreEvents);
    if (done()) return true;
  }
  return done();
}

void PumpReady() {
  for (int pass = 0; pass < 1000; ++pass) {
    QCoreApplication::sendPostedEvents();
    // Stops on the first pass that processed nothing; the 1000 passes bound events that keep
    // posting more.
    if (!QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents)) break;
  }
  // Delivers pending deferred deletes, so objects released with deleteLater are gone when this
  // returns.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace si::test
