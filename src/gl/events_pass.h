#pragma once

#include <qcoro/qcorotask.h>

namespace si::gl {

// Suspends until the event loop has handled what is pending now (a zero timer), so sockets and windows
// are served between two steps of a long run.
QCoro::Task<> LetEventsRun();

}  // namespace si::gl
