#pragma once

#include <chrono>
#include <functional>
#include <memory>

// Timers of the watchdogs and time limits. Production uses Qt timers; tests advance virtual time.
namespace si::platform {

class Timer {
 public:
  virtual ~Timer() = default;
  // Fires every period until stopped; starting a running timer restarts its period.
  virtual void start(std::chrono::milliseconds period) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

class TimerService {
 public:
  virtual ~TimerService() = default;
  virtual std::unique_ptr<Timer> make(std::function<void()> onTimeout) = 0;
  virtual std::chrono::steady_clock::time_point now() const = 0;
};

// QTimer with Qt::PreciseTimer (coarse timers drift up to 5 %).
class QtTimerService : public TimerService {
 public:
  std::unique_ptr<Timer> make(std::function<void()> onTimeout) override;
  std::chrono::steady_clock::time_point now() const override;
};

}  // namespace si::platform
