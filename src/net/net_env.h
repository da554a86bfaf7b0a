#pragma once

#include <functional>
#include <memory>

#include "net/connection_limits.h"
#include "net/descriptor_guard.h"
#include "net/net_timings.h"
#include "net/scheduler.h"
#include "net/service_identity.h"
#include "net/unfinished_frames.h"
#include "platform/prompter.h"
#include "platform/timer_service.h"

namespace si::net {

// What every part of the connection core shares; owned by the application (or a test).
struct NetEnv {
  Scheduler& scheduler;
  OperationRegistry& registry;
  platform::TimerService& timers;
  ServiceIdentity& identity;
  Counters& counters;
  platform::Prompter& prompter;  // the beep of a reply given up at its retry limit
  NetTimings timings;
  ConnectionLimits limits{};
  // One for the process: every listener of the process shares it.
  std::shared_ptr<DescriptorGuard> descriptors = std::make_shared<DescriptorGuard>();
  // One for the process: every connection's unfinished frame counts against its budget.
  std::shared_ptr<UnfinishedFrames> unfinished = std::make_shared<UnfinishedFrames>();
};

}  // namespace si::net
