#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/timer_service.h"

namespace si::test {

// Timers on a virtual clock that only advance() moves. Due timers fire in deadline order, each at its
// own instant (now() reads that instant inside the handler); timers due at the same instant fire in
// the order they were scheduled (started, or last fired). A repeating timer fires as often as its
// period fits. A period below 1 ms counts as 1 ms, so advance() always ends. Timers may outlive the
// service (they go inert).
class VirtualTimerService : public platform::TimerService {
 public:
  VirtualTimerService();
  ~VirtualTimerService() override;

  std::unique_ptr<platform::Timer> make(std::function<void()> onTimeout) override;
  std::chrono::steady_clock::time_point now() const override;

  // Moves the clock forward by d, firing every timer that falls due on the way.
  void advance(std::chrono::milliseconds d);

  // Runs after each firing (the connection core drains its scheduler here); may be empty.
  std::function<void()> drain;

  // The clock and the timers, shared with the Timer objects it hands out.
  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace si::test
