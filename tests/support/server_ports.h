#pragma once

// Port offsets for the tests that start the built server: each such test keeps to a range of offsets
// of its own, and a test process reserves the ports of its offset, so that servers started by tests
// running side by side never share a port.
namespace si::test {

// From this process's id on, the first of the offsets first, first + 10, ... (`slots` of them) whose ports
// no other test process holds and at which the server's listening ports (21760, 21761, 21766, 21768) are
// all free now. The offset stays this process's until it ends, even while its server is down between
// two starts. The starting one when none is.
int FreeServerPortOffset(int first, int slots);

}  // namespace si::test
