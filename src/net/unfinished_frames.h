#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>
#include <unordered_map>

#include "net/connection_limits.h"

// A frame is checked only once it is whole, so a client that never sends a valid one could hold up to
// the largest frame on each of its connections. The bytes that accepted connections hold in frames not
// yet whole therefore have one budget for the process: past it the connection holding the most is
// closed, until the rest fits. A connection that has not yet sent a frame that passed the checks may
// hold only a small allowance; the version and the password lead the body, so a frame begun with
// fields that pass counts as such a frame.
namespace si::net {

class Connection;

class UnfinishedFrames {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  // Closes for one reason closer together than this are one episode: logged once.
  static constexpr std::chrono::minutes kSameEpisode{1};

  // The connection now holds `bytes` of a frame not yet whole; `checked`: it has sent a frame that
  // passed the checks, or this one's leading fields passed them. May close connections, this one
  // among them.
  void hold(Connection& connection, qint64 bytes, bool checked, const ConnectionLimits& limits, TimePoint now);
  // The connection holds nothing any more (it ended).
  void release(Connection& connection);
  qint64 total() const { return total_; }

 private:
  struct Episode {
    const char* reason;
    std::optional<TimePoint> lastClose;
  };
  void close(Connection& connection, Episode& episode, const ConnectionLimits& limits, TimePoint now);
  Connection* holdingTheMost() const;

  std::unordered_map<Connection*, qint64> held_;  // connections holding anything
  qint64 total_ = 0;
  Episode overBudget_{"unfinished frames of all connections passed their budget", {}};
  Episode beforeCheckedFrame_{"holds more of a frame not yet whole than allowed before a valid frame", {}};
};

}  // namespace si::net
