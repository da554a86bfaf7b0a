#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>

// The one place coroutine code starts and resumes: a FIFO of ready steps drained by one posted call,
// so no coroutine ever runs inside a socket or timer signal, and steps run in a fixed order.
namespace si::net {

class Scheduler {
 public:
  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void post(std::function<void()> step);
  void resume(std::coroutine_handle<> handle);
  // Queues the step once the event loop has gone round: what the sockets hold now is read first (and
  // the requests it starts queue ahead of the step). No timer, no wait for more.
  void postAfterPendingEvents(std::function<void()> step);
  // Runs the queued steps, and those they queue, until none is left. Normally called from the posted
  // event; a virtual timer service calls it after each firing.
  void drain();
  bool idle() const { return ready_.empty(); }

 private:
  std::deque<std::function<void()>> ready_;
  std::unique_ptr<QObject> context_;
  bool drainPosted_ = false;
  bool draining_ = false;
};

// Counts the operations that have started and not yet ended (tests check it returns to 0).
class OperationRegistry {
 public:
  int live() const { return live_; }
  void started() { ++live_; }
  void ended() { --live_; }

 private:
  int live_ = 0;
};

struct OpInfo {
  QString what;  // for the log: family, slot and command
  // Every exception leaving the operation comes here (the family's error path); it must not throw.
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onEnd;  // after the operation has ended, normally or not
};

// Starts an operation through the scheduler (tasks run eagerly, so never inside the caller) and awaits
// it in a root that catches everything.
void spawn(Scheduler& scheduler, OperationRegistry& registry, std::function<QCoro::Task<>()> start,
           OpInfo info);

// A short description of an exception for the log and LastErrorText.
QString Describe(std::exception_ptr error);

}  // namespace si::net
