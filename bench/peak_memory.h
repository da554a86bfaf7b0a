#pragma once

#include <QFile>

// The process's resident memory (Linux /proc), for the benchmarks that report the peak of one run.
namespace si::bench {

// Resets the peak resident size, so the next reading shows the peak of what follows.
inline void ResetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// One "Vm...:" line of /proc/self/status in KiB; -1 when unreadable.
inline long StatusKiB(const QByteArray& key) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
  }
  return -1;
}

inline long PeakKiB() {
  return StatusKiB("VmHWM:");
}
inline long CurrentKiB() {
  return StatusKiB("VmRSS:");
}

}  // namespace si::bench
