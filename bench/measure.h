#pragma once

// The benchmarks' clock and measures, and their stop on a failed set-up step.

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <vector>

namespace si::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

inline double Millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Stops the benchmark when a set-up step's result is an error.
template <class R>
void Check(const R& result, const char* what) {
  if (!result.ok()) qFatal("%s: %s", what, qPrintable(result.error().description));
}

}  // namespace si::bench
