/*
 * Captures the connection's slot and generation when constructed, or zero for both with a null
 * pointer. Every state or connection access goes through check(), which throws ConnectionGone once
 * live() fails.
 */
#include "net/conn_ref.h"

#include "net/connection.h"
#include "net/errors.h"

namespace si::net {

ConnRef::ConnRef(std::shared_ptr<Connection> connection)
    : connection_(std::move(connection)),
      slot_(connection_ ? connection_->slot() : 0),
      generation_(connection_ ? connection_->generation() : 0) {}

bool ConnRef::live() const {
  return connection_ && connection_->live();
}

void ConnRef::check() const {
  if (!live()) throw ConnectionGone();
}

SlotState& ConnRef::state() const {
  check();
  return connection_->state();
}

Connection& ConnRef::connection() const {
  check();
  return *connection_;
}

}  // namespace si::net
