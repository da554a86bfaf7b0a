/*
 * Defines fdatasync and fsync in the program itself, so each call issues the system call directly
 * and adds its elapsed steady-clock nanoseconds and a count to process-wide atomics, which
 * SyncCalls and SyncSeconds read.
 */
#include "sync_count.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long long> syncCalls{0};
std::atomic<long long> syncNanoseconds{0};

// One call made straight to the kernel, counted and timed.
int Counted(long call, int fd) {
  const auto start = Clock::now();
  const int done = static_cast<int>(::syscall(call, fd));
  // Time is added before the count, so a reader in between sees time for a call not yet counted.
  syncNanoseconds.fetch_add(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
  syncCalls.fetch_add(1);
  return done;
}

}  // namespace

long long si::bench::SyncCalls() {
  return syncCalls.load();
}

double si::bench::SyncSeconds() {
  // Nanoseconds to seconds: 2500000000 reads as 2.5.
  return static_cast<double>(syncNanoseconds.load()) / 1e9;
}

extern "C" int fdatasync(int fd) {
  return Counted(SYS_fdatasync, fd);
}

extern "C" int fsync(int fd) {
  return Counted(SYS_fsync, fd);
}
