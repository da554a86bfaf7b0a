#include "sync_count.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<long long> syncCalls{0};

}  // namespace

long long si::bench::SyncCalls() {
  return syncCalls.load();
}

// The calls themselves, made straight to the kernel.
extern "C" int fdatasync(int fd) {
  syncCalls.fetch_add(1);
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

extern "C" int fsync(int fd) {
  syncCalls.fetch_add(1);
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
