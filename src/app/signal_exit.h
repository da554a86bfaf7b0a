#pragma once

#include <functional>

namespace si::app {

// SIGINT and SIGTERM end the server the orderly way (listeners and databases closed) from the event
// loop, not from the signal handler.
void EndOnTerminationSignals(std::function<void()> end);

}  // namespace si::app
