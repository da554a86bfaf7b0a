#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace si::net {
class Scheduler;
class OperationRegistry;
}  // namespace si::net

namespace si::startup {

// Runs an operator command (a button, a menu entry) as a coroutine of its own through the scheduler;
// an exception ending it is logged, never lost.
class CommandLauncher {
 public:
  CommandLauncher(net::Scheduler& scheduler, net::OperationRegistry& registry)
      : scheduler_(scheduler), registry_(registry) {}
  void launch(const QString& what, std::function<QCoro::Task<>()> command);

 private:
  net::Scheduler& scheduler_;
  net::OperationRegistry& registry_;
};

}  // namespace si::startup
