#pragma once

#include <QtGlobal>

#include <memory>

#include "net/slot_state.h"

namespace si::net {

class Connection;

// What an operation holds of its connection: the connection (shared), its slot and generation. Every
// access checks that the slot still belongs to this generation, else throws ConnectionGone, so an
// operation unwinding after its client left never touches the next client's state or socket.
class ConnRef {
 public:
  ConnRef() = default;
  explicit ConnRef(std::shared_ptr<Connection> connection);

  bool live() const;
  void check() const;  // throws ConnectionGone
  SlotState& state() const;
  template <class S>
  S& as() const {
    return static_cast<S&>(state());
  }
  Connection& connection() const;  // checked

  qint16 slot() const { return slot_; }
  quint64 generation() const { return generation_; }
  const std::shared_ptr<Connection>& shared() const { return connection_; }

 private:
  std::shared_ptr<Connection> connection_;
  qint16 slot_ = 0;
  quint64 generation_ = 0;
};

}  // namespace si::net
