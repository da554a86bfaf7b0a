/*
 * Reads the open-file limits and tries to raise the soft limit to the hard one; all fields stay 0
 * when the limits cannot be read.
 */
#include "platform/open_file_limit.h"

#include <sys/resource.h>

namespace si::platform {

OpenFileLimit RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return {};
  OpenFileLimit result{limit.rlim_cur, limit.rlim_cur, limit.rlim_max};
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised{limit.rlim_max, limit.rlim_max};
    // now changes only when setrlimit succeeds; otherwise it equals before.
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) result.now = raised.rlim_cur;
  }
  return result;
}

}  // namespace si::platform
