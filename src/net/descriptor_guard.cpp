/*
 * Detects descriptor exhaustion by opening /dev/null reserve_ plus one times and closing every one
 * again. When that fails, or an accept fails, it pauses every enlisted listener. accepted() and
 * acceptFailed() start or end an episode, while room() is polled by paused listeners. failedLooks_
 * lengthens the retry delay. A shortage starting within kSameEpisode of the previous one is not
 * logged again.
 */
#include "net/descriptor_guard.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/log.h"

namespace si::net {

namespace {

QString OpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return QStringLiteral("none");
  return QString::number(limit.rlim_cur);
}

}  // namespace

void DescriptorGuard::enlist(AcceptPause* listener) {
  listeners_.push_back(listener);
}

void DescriptorGuard::withdraw(AcceptPause* listener) {
  std::erase(listeners_, listener);
}

QString DescriptorGuard::lack() const {
  std::vector<int> opened;
  opened.reserve(static_cast<size_t>(reserve_) + 1);
  QString cause;
  // With the default reserve of 16, this opens 17 descriptors before it succeeds.
  while (static_cast<int>(opened.size()) <= reserve_) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // Only a full table counts; a probe that fails otherwise tells nothing.
      if (errno == EMFILE || errno == ENFILE) cause = QString::fromLocal8Bit(std::strerror(errno));
      break;
    }
    opened.push_back(fd);
  }
  // Every probe is closed before returning, so the check itself leaves the reserve free.
  for (int fd : opened) ::close(fd);
  return cause;
}

void DescriptorGuard::accepted(const QString& listener, TimePoint now) {
  if (const QString cause = lack(); !cause.isEmpty()) {
    shortage(listener, cause, now);
    return;
  }
  // With no shortage under way, a check that finds room changes nothing.
  if (!inShortage_) return;
  inShortage_ = false;
  failedLooks_ = 0;
  if (logged_) qCInfo(lcNet).noquote() << "connections are accepted again;" << openConnections() << "open";
}

void DescriptorGuard::acceptFailed(const QString& listener, const QString& socketError, TimePoint now) {
  const QString cause = lack();
  // A failed accept counts as a shortage even when the reserve could be opened; the socket layer's
  // words then serve as the cause.
  shortage(listener, cause.isEmpty() ? socketError : cause, now);
}

bool DescriptorGuard::room() {
  if (lack().isEmpty()) return true;
  ++failedLooks_;
  return false;
}

void DescriptorGuard::shortage(const QString& listener, const QString& cause, TimePoint now) {
  if (!inShortage_) {
    inShortage_ = true;
    failedLooks_ = 0;
    // Connections their clients closed while waiting to be accepted take descriptors again for a
    // moment when they are accepted: a shortage that comes back so soon is the same episode.
    logged_ = !lastShortage_ || now - *lastShortage_ >= kSameEpisode;
    if (logged_) {
      qCWarning(lcNet).noquote() << listener << "stops accepting connections:" << cause
                                 << QStringLiteral("(open-file limit %1, %2 connections open);")
                                        .arg(OpenFileLimit())
                                        .arg(openConnections())
                                 << "the listeners wait until" << reserve_
                                 << "descriptors are free for postings under way";
    }
  } else {
    ++failedLooks_;  // the last look found room, yet the accept failed: wait longer
  }
  // Updated on every shortage call, so repeated shortages keep pushing the same-episode window
  // forward.
  lastShortage_ = now;
  for (AcceptPause* each : listeners_) each->pauseAccepting();
}

std::chrono::milliseconds DescriptorGuard::retryDelay(const NetTimings& timings) const {
  auto delay = timings.acceptRetryFirst;
  // Doubling stops once the most is reached. With a first delay of 100 ms and a most of 2 s, 3
  // failed looks give 800 ms, and 5 or more give 2 s.
  for (int i = 0; i < failedLooks_ && delay < timings.acceptRetryMost; ++i) delay *= 2;
  return std::min(delay, timings.acceptRetryMost);
}

int DescriptorGuard::openConnections() const {
  int open = 0;
  for (const AcceptPause* each : listeners_) open += each->openConnections();
  return open;
}

}  // namespace si::net
