#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "net/net_env.h"
#include "platform/scripted_prompter.h"
#include "support/event_pump.h"
#include "support/virtual_timer_service.h"
#include "support/wire_client.h"

namespace si::test {

// Watchdog periods and bounds a hundred times shorter than production, for the few tests that run on
// real Qt timers. The production values in NetTimings stay as they are.
net::NetTimings ShortNetTimings();

// The shared pieces of the connection core for a test: a scheduler drained after every virtual timer
// firing, virtual time, a scripted prompter (counts beeps), the identity clients must present.
class NetHarness {
 public:
  static constexpr char kVersion[] = "SISERVER 1.0.0";
  static constexpr char kPassword[] = "Pass-5x";

  explicit NetHarness(net::NetTimings timings = {});
  ~NetHarness();

  // Moves virtual time forward (timers fire at their instants, the scheduler drains after each), then
  // processes the events that are ready.
  void advance(std::chrono::milliseconds d);
  // Processes ready events and drains the scheduler until both are quiet.
  void settle();
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kArrivalBound);

  // A client with this server's VersionField and password, connected to port.
  std::unique_ptr<WireClient> client(quint16 port);

  net::Scheduler scheduler;
  net::OperationRegistry registry;
  VirtualTimerService timers;
  net::ServiceIdentity identity;
  net::Counters counters;
  platform::ScriptedPrompter prompter;
  net::NetEnv env;
};

}  // namespace si::test
