#pragma once

#include <coroutine>
#include <functional>
#include <optional>

#include "net/conn_ref.h"
#include "net/connection.h"
#include "net/errors.h"

namespace si::net {

// Awaits a value of the slot's fields: ready at once when the probe already yields; otherwise
// suspended until a handler's changed() lets the probe yield (the value is latched then), or the
// connection ends (ConnectionGone) or stalls (OperationStalled). Every resumption checks that the
// slot still belongs to the connection.
template <class T>
class [[nodiscard]] StateWait {
 public:
  StateWait(ConnRef ref, std::function<std::optional<T>()> probe, WaitBound bound)
      : ref_(std::move(ref)), probe_(std::move(probe)), bound_(bound) {}
  StateWait(StateWait&&) = default;
  StateWait& operator=(StateWait&&) = delete;
  ~StateWait() {
    if (registered_) ref_.shared()->removeWait(&node_);
  }

  bool await_ready() {
    if (!ref_.live()) {
      gone_ = true;
      return true;
    }
    value_ = probe_();
    return value_.has_value();
  }

  void await_suspend(std::coroutine_handle<> handle) {
    node_.probe = [this] {
      value_ = probe_();
      return value_.has_value();
    };
    node_.handle = handle;
    node_.bound = bound_;
    registered_ = true;
    ref_.shared()->addWait(&node_);
  }

  T await_resume() {
    registered_ = false;
    if (gone_ || node_.outcome == WaitNode::Outcome::Gone) throw ConnectionGone();
    if (node_.outcome == WaitNode::Outcome::Stalled) throw OperationStalled();
    if (!ref_.live()) throw ConnectionGone();
    return *value_;
  }

 private:
  ConnRef ref_;
  std::function<std::optional<T>()> probe_;
  WaitBound bound_;
  WaitNode node_;
  std::optional<T> value_;
  bool registered_ = false;
  bool gone_ = false;
};

template <class T>
StateWait<T> waitState(ConnRef ref, std::function<std::optional<T>()> probe,
                       WaitBound bound = WaitBound::StallLimit) {
  return StateWait<T>(std::move(ref), std::move(probe), bound);
}

}  // namespace si::net
