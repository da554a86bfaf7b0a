#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

#include "net/net_timings.h"

// The process has one table of descriptors for its listeners, its connections and its database files.
// If connections filled it, a posting under way could no longer open its files. So a reserve of
// descriptors is kept free: after each accept the listener checks that the reserve could still be
// opened, and when it could not (or an accept fails for want of descriptors) every listener pauses
// until it can, instead of failing accept after accept.
namespace si::net {

// A listener as the guard sees it.
class AcceptPause {
 public:
  virtual ~AcceptPause() = default;
  // Stops accepting; the listener tries again after the guard's delay.
  virtual void pauseAccepting() = 0;
  virtual int openConnections() const = 0;
};

// What postings under way may still open. Measured: one invoice posting holds 5 descriptors at once
// beyond those of the files already open (the year's history file, a journal for it and one for the
// summary file, the super-journal, the folder while it is synced), and an error file when it fails.
// The reserve covers two of them and the runtime's own passing needs.
inline constexpr int kPostingDescriptors = 16;

class DescriptorGuard {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  // A shortage that starts again within this time of the last one is the same episode: logged once.
  static constexpr std::chrono::minutes kSameEpisode{1};

  explicit DescriptorGuard(int reserve = kPostingDescriptors) : reserve_(reserve) {}

  // A listener takes part: paused with the others in a shortage.
  void enlist(AcceptPause* listener);
  void withdraw(AcceptPause* listener);

  // After each accept: when the reserve could no longer be opened a shortage starts, and every
  // listener pauses; when it could, a shortage under way is over.
  void accepted(const QString& listener, TimePoint now);
  // An accept failed for want of descriptors (socketError: the socket layer's words): a shortage.
  void acceptFailed(const QString& listener, const QString& socketError, TimePoint now);
  // A paused listener looks again: true when the reserve is free and it may accept.
  bool room();
  bool inShortage() const { return inShortage_; }

  // How long a paused listener waits before it looks again: the first delay, doubled for each look
  // of the shortage that found no room (or room that an accept then did not find), up to the most.
  std::chrono::milliseconds retryDelay(const NetTimings& timings) const;

 private:
  // Empty while the reserve, and one descriptor more, could still be opened; else why not, in the
  // system's words.
  QString lack() const;
  // The start of an episode is logged with its cause and the number of open connections.
  void shortage(const QString& listener, const QString& cause, TimePoint now);
  int openConnections() const;

  int reserve_;
  std::vector<AcceptPause*> listeners_;
  bool inShortage_ = false;
  bool logged_ = false;  // the start of this shortage was logged
  std::optional<TimePoint> lastShortage_;
  int failedLooks_ = 0;
};

}  // namespace si::net
