/*
 * Tracks, per connection, the bytes held in frames not yet whole, and their total for the process.
 * hold replaces a connection's figure, closes it if it exceeds the allowance before a checked
 * frame, then closes the largest holder until the total fits the budget. close logs once per
 * episode and ends the connection.
 */
#include "net/unfinished_frames.h"

#include "net/connection.h"
#include "net/family_service.h"
#include "net/log.h"

namespace si::net {

void UnfinishedFrames::hold(Connection& connection, qint64 bytes, bool checked, const ConnectionLimits& limits,
                            TimePoint now) {
  // Releasing first makes the new figure replace the old: holding 100 and then 300 raises the
  // total by 200; 0 bytes leaves no entry.
  release(connection);
  if (bytes > 0) {
    held_[&connection] = bytes;
    total_ += bytes;
  }
  if (!checked && bytes > limits.firstFrameAllowance) {
    close(connection, beforeCheckedFrame_, limits, now);
  }
  while (total_ > limits.unfinishedFrameBudget) close(*holdingTheMost(), overBudget_, limits, now);
}

void UnfinishedFrames::release(Connection& connection) {
  const auto it = held_.find(&connection);
  if (it == held_.end()) return;
  total_ -= it->second;
  held_.erase(it);
}

// Strictly greater keeps the first of equal holders met in the map's unspecified order.
Connection* UnfinishedFrames::holdingTheMost() const {
  Connection* most = nullptr;
  qint64 mostBytes = 0;
  for (const auto& [connection, bytes] : held_) {
    if (bytes > mostBytes) {
      most = connection;
      mostBytes = bytes;
    }
  }
  return most;
}

void UnfinishedFrames::close(Connection& connection, Episode& episode, const ConnectionLimits& limits,
                             TimePoint now) {
  const auto it = held_.find(&connection);
  // Read before release for the log line, which adds it back to show the total before this close.
  const qint64 bytes = it == held_.end() ? 0 : it->second;
  release(connection);
  // lastClose moves on every close, so closes at 0 s, 40 s and 90 s log only the first: 90 − 40 is
  // under a minute.
  if (!episode.lastClose || now - *episode.lastClose >= kSameEpisode) {
    qCWarning(lcNet).noquote() << QStringLiteral("%1 slot %2 (%3) closed:")
                                      .arg(connection.family().rules().name)
                                      .arg(connection.slot())
                                      .arg(connection.peer())
                               << episode.reason
                               << QStringLiteral("(it held %1 bytes; allowance %2, budget %3, %4 held in all);")
                                      .arg(bytes)
                                      .arg(limits.firstFrameAllowance)
                                      .arg(limits.unfinishedFrameBudget)
                                      .arg(total_ + bytes)
                               << "further such closes are logged again after a minute without one";
  }
  episode.lastClose = now;
  connection.end(EndReason::ServerClosed);
}

}  // namespace si::net
