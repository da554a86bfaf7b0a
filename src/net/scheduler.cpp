/*
 * Runs every coroutine step from one FIFO queue, drained by a queued call on the event loop.
 * post() adds a step and schedules at most one drain at a time. spawn() counts an operation in the
 * registry and posts its start. Root then awaits the operation, routes any exception it throws and
 * counts it as ended.
 */
#include "net/scheduler.h"

#include <QMetaObject>

#include "net/errors.h"
#include "net/log.h"

namespace si::net {

Scheduler::Scheduler() : context_(std::make_unique<QObject>()) {}

Scheduler::~Scheduler() = default;

void Scheduler::post(std::function<void()> step) {
  ready_.push_back(std::move(step));
  // A drain that is already queued or running will reach the new step, so no second call is
  // posted.
  if (drainPosted_ || draining_) return;
  drainPosted_ = true;
  QMetaObject::invokeMethod(
      context_.get(),
      [this] {
        drainPosted_ = false;
        drain();
      },
      Qt::QueuedConnection);
}

void Scheduler::resume(std::coroutine_handle<> handle) {
  post([handle] { handle.resume(); });
}

void Scheduler::postAfterPendingEvents(std::function<void()> step) {
  QMetaObject::invokeMethod(
      context_.get(), [this, step = std::move(step)]() mutable { post(std::move(step)); },
      Qt::QueuedConnection);
}

void Scheduler::drain() {
  if (draining_) return;
  draining_ = true;
  while (!ready_.empty()) {
    // Each step is removed before it runs, so steps it posts go behind those already queued.
    auto step = std::move(ready_.front());
    ready_.pop_front();
    step();
  }
  draining_ = false;
}

namespace {

QCoro::Task<> Root(std::function<QCoro::Task<>()> start, OpInfo info, OperationRegistry* registry) {
  try {
    co_await start();
  } catch (...) {
    const auto error = std::current_exception();
    if (info.onError) {
      info.onError(error);
    } else {
      qCWarning(lcNet) << info.what << "ended by" << Describe(error);
    }
  }
  // Counted as ended before onEnd runs, whether the operation finished or threw.
  registry->ended();
  if (info.onEnd) info.onEnd();
}

}  // namespace

void spawn(Scheduler& scheduler, OperationRegistry& registry, std::function<QCoro::Task<>()> start,
           OpInfo info) {
  // Counted at once, so live() includes operations that are posted but not yet started.
  registry.started();
  scheduler.post([start = std::move(start), info = std::move(info), &registry]() mutable {
    // The root frees itself at its final suspend; its Task is not needed.
    (void)Root(std::move(start), std::move(info), &registry);
  });
}

QString Describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace si::net
