#pragma once

#include <cstdint>

namespace si::platform {

struct OpenFileLimit {
  std::uint64_t before = 0;  // the soft limit the process started with
  std::uint64_t now = 0;     // the soft limit it runs with
  std::uint64_t hard = 0;
};

// Raises the soft limit of open files to the hard limit: every client connection holds a descriptor,
// and the usual soft limit of 1,024 is soon reached. Left as it was when the system refuses.
OpenFileLimit RaiseOpenFileLimit();

}  // namespace si::platform
