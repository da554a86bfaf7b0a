#pragma once

#include <chrono>
#include <functional>

namespace si::test {

// Runs the Qt event loop until done() holds or limit (real time) has passed; true when done() held.
// Waits for events, never sleeps a fixed time.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));

// Processes the events that are ready now, and those they post, until a pass finds none.
void PumpReady();

}  // namespace si::test
