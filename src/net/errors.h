#pragma once

#include <stdexcept>

namespace si::net {

// The connection an operation serves has closed, failed, or now serves another client.
class ConnectionGone : public std::runtime_error {
 public:
  ConnectionGone() : std::runtime_error("connection gone") {}
};

// A wait made no progress within the stall limit; the connection has been aborted.
class OperationStalled : public std::runtime_error {
 public:
  OperationStalled() : std::runtime_error("operation stalled") {}
};

}  // namespace si::net
