#pragma once

// The connection core's environment as the loopback benchmarks set it up, and their request frame.

#include <QByteArray>

#include "net/family_service.h"
#include "net/frame.h"
#include "platform/headless_prompter.h"
#include "platform/timer_service.h"

namespace si::bench {

inline const QByteArray kReportVersion = QByteArray("SISERVER 1.0.0").leftJustified(20, ' ');
inline const QByteArray kReportPassword = "bench";

inline QByteArray ReportRequestFrame(const QByteArray& command) {
  return net::FrameMessage(kReportVersion + kReportPassword.leftJustified(20, ' ') + command);
}

// The connection core's environment over the caller's prompter.
struct NetCore {
  explicit NetCore(platform::Prompter& prompter)
      : env{scheduler, registry, timers, identity, counters, prompter, net::NetTimings{}} {}
  net::Scheduler scheduler;
  net::OperationRegistry registry;
  platform::QtTimerService timers;
  net::ServiceIdentity identity;
  net::Counters counters;
  net::NetEnv env;
};

// The same with the report benchmarks' identity.
struct NetWorld : NetCore {
  explicit NetWorld(platform::Prompter& prompter) : NetCore(prompter) {
    identity.versionField = kReportVersion;
    identity.connectionPassword = kReportPassword;
  }
};

}  // namespace si::bench
