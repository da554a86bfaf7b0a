#pragma once

// Port offsets for the tests that start the built server: each such test keeps to a range of offsets
// of its own, so that servers started by tests running side by side never share a port.
namespace si::test {

// From this process's id on, the first of the offsets first, first + 10, ... (`slots` of them) at which
// the server's listening ports (21760, 21761, 21766, 21768) are all free now; the starting one when none
// is.
int FreeServerPortOffset(int first, int slots);

}  // namespace si::test
