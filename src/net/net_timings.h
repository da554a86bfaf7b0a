#pragma once

#include <chrono>
#include <cstdint>

// Every period and bound of the connection core in one place. Production uses the defaults; a test
// may shorten them, but tests normally keep them and advance a virtual clock instead.
namespace si::net {

using std::chrono::milliseconds;

struct NetTimings {
  // Watchdog periods of the send disciplines.
  milliseconds replyPeriod{3701};        // records, batches, end steps, most report replies
  milliseconds shortReplyPeriod{701};    // most single replies of the invoice and transaction sockets
  milliseconds firstWaitPeriod{7402};    // a first wait that the serving operation doubles
  milliseconds linkSendPeriod{1701};     // a send or look-up on an outgoing link
  milliseconds linkConnectPeriod{8000};  // connecting to the server master

  // Bounds of waits that the watchdogs alone do not end.
  milliseconds stallLimit{300'000};     // no progress (our bytes leaving, a frame arriving)
  milliseconds masterWait{60'000};      // a wait of the server master's service
  milliseconds handshakeReply{30'000};  // each handshake reply after the identification
  milliseconds lookupAnswer{1701};      // a look-up answer after its send
  int reconnectLimit = 5;               // "WAIT-PLEASE" or a peer closing before answering

  milliseconds listenRetry{5000};  // a listener that cannot listen tries again this often
  // A listener paused for want of descriptors tries again after the first delay, doubling to the most.
  milliseconds acceptRetryFirst{100};
  milliseconds acceptRetryMost{2000};

  // What may wait on one connection: requests queued behind the running one, and reply bytes the
  // client has not taken. At either bound no further request joins the queue; the frames that would
  // are held, unread, and once they reach the count, or their bytes and the queued requests' commands
  // together reach maxHeldRequestBytes, the server stops reading, so that the kernel's window holds
  // the client back. Frames that never wait are run all the while.
  int maxQueuedRequests = 32;
  std::int64_t maxUnreadReplyBytes = 256 * 1024;
  std::int64_t maxHeldRequestBytes = 256 * 1024;

  // TCP keep-alive of accepted connections: frees the slot of a station that was switched off.
  int keepAliveIdleSeconds = 60;
  int keepAliveIntervalSeconds = 10;
  int keepAliveProbes = 6;
};

}  // namespace si::net
