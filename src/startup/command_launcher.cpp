/*
 * Hands an operator command to net::spawn along with the scheduler and the operation registry,
 * tagging it with its name and an error handler that logs at critical level.
 */
#include "startup/command_launcher.h"

#include "net/scheduler.h"
#include "startup/log.h"

namespace si::startup {

void CommandLauncher::launch(const QString& what, std::function<QCoro::Task<>()> command) {
  net::OpInfo info;
  info.what = what;
  // what is captured by value, so the handler still has the name after launch has returned.
  info.onError = [what](std::exception_ptr error) {
    qCCritical(lcStartup).noquote() << what << "ended by an error:" << net::Describe(error);
  };
  net::spawn(scheduler_, registry_, std::move(command), std::move(info));
}

}  // namespace si::startup
