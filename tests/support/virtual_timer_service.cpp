/*
 * Timers on a virtual clock. make() stores an entry in the shared Core and returns a VirtualTimer
 * that holds the entry's id and a weak pointer to Core. advance() keeps picking the earliest
 * active entry due by the end time, moves the clock there, reschedules it, runs its handler and
 * then the drain hook. Destroying a timer erases its entry; once the service is gone the weak
 * pointer fails and timer calls do nothing.
 */
#include "virtual_timer_service.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace si::test {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct VirtualTimerService::Core {
  struct Entry {
    bool active = false;
    steady_clock::time_point deadline;
    milliseconds period{0};
    std::uint64_t order = 0;  // start order, breaks ties between equal deadlines
    // Shared so that a handler that destroys its own timer keeps running.
    std::shared_ptr<std::function<void()>> onTimeout;
  };
  steady_clock::time_point now{};
  std::uint64_t nextId = 1;
  std::uint64_t nextOrder = 1;
  // Keyed by id; advance() scans every entry once for each firing.
  std::map<std::uint64_t, Entry> entries;
};

namespace {

class VirtualTimer final : public platform::Timer {
 public:
  VirtualTimer(std::weak_ptr<VirtualTimerService::Core> core, std::uint64_t id)
      : core_(std::move(core)), id_(id) {}
  ~VirtualTimer() override {
    // Erasing is allowed from inside the timer's own handler, because advance() holds its own
    // shared copy of that handler.
    if (auto core = core_.lock()) core->entries.erase(id_);
  }

  void start(milliseconds period) override {
    auto core = core_.lock();
    if (!core) return;
    auto& entry = core->entries.at(id_);
    // The 1 ms floor keeps each repeat's deadline moving forward so advance() ends; start(0) fires
    // 1 ms after now.
    entry.period = std::max(period, milliseconds(1));
    entry.deadline = core->now + entry.period;
    // A fresh order puts a restarted timer after others already due at the same instant.
    entry.order = core->nextOrder++;
    entry.active = true;
  }

  void stop() override {
    if (auto core = core_.lock()) core->entries.at(id_).active = false;
  }

  bool isActive() const override {
    auto core = core_.lock();
    return core && core->entries.at(id_).active;
  }

 private:
  std::weak_ptr<VirtualTimerService::Core> core_;
  std::uint64_t id_;
};

}  // namespace

VirtualTimerService::VirtualTimerService() : core_(std::make_shared<Core>()) {}

VirtualTimerService::~VirtualTimerService() = default;

std::unique_ptr<platform::Timer> VirtualTimerService::make(std::function<void()> onTimeout) {
  const std::uint64_t id = core_->nextId++;
  Core::Entry entry;
  entry.onTimeout = std::make_shared<std::function<void()>>(std::move(onTimeout));
  core_->entries.emplace(id, std::move(entry));
  return std::make_unique<VirtualTimer>(core_, id);
}

steady_clock::time_point VirtualTimerService::now() const {
  return core_->now;
}

void VirtualTimerService::advance(milliseconds d) {
  // A negative d counts as zero, so the clock never moves back.
  const steady_clock::time_point end = core_->now + std::max(d, milliseconds(0));
  for (;;) {
    Core::Entry* due = nullptr;
    for (auto& [id, entry] : core_->entries) {
      // Deadlines equal to end still fire: a 10 ms repeating timer started at 0 fires at 10 and at
      // 20 during advance(20 ms).
      if (!entry.active || entry.deadline > end) continue;
      if (!due || entry.deadline < due->deadline ||
          (entry.deadline == due->deadline && entry.order < due->order)) {
        due = &entry;
      }
    }
    if (!due) break;
    core_->now = due->deadline;
    // Rescheduled before the handler runs, so a handler that restarts or stops its timer wins.
    due->deadline += due->period;
    // Giving the fired timer a new order sends a repeating timer behind timers already waiting at
    // its next deadline.
    due->order = core_->nextOrder++;
    const std::shared_ptr<std::function<void()>> handler = due->onTimeout;
    if (*handler) (*handler)();
    if (drain) drain();
  }
  // The clock ends at end even when the last firing came earlier.
  core_->now = end;
}

}  // namespace si::test
