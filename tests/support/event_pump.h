#pragma once

#include <chrono>
#include <functional>

namespace si::test {

// The bound of a wait for what must come: a reply, a connection, a closing, a process's end, a file. No
// machine, however loaded, takes this long, so it runs out only in a test that fails anyway; a wait
// ends as soon as what it waits for is there. A test that expects nothing to come names a short bound
// of its own (WireClient::expectSilence).
inline constexpr std::chrono::seconds kArrivalBound{60};
// The same in milliseconds, for Qt's waits and elapsed timers.
inline constexpr int kArrivalBoundMs = static_cast<int>(std::chrono::milliseconds(kArrivalBound).count());

// Runs the Qt event loop until done() holds or limit (real time) has passed; true when done() held.
// Waits for events, never sleeps a fixed time.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kArrivalBound);

// Processes the events that are ready now, and those they post, until a pass finds none.
void PumpReady();

}  // namespace si::test
