/*
 * Builds the test connection core. NetHarness gathers its scheduler, registry, virtual timers,
 * identity, counters and prompter into one NetEnv. settle() and advance() alternate event pumping
 * with scheduler draining until both are quiet.
 */
#include "support/net_harness.h"

#include "support/event_pump.h"

namespace si::test {

using std::chrono::milliseconds;

net::NetTimings ShortNetTimings() {
  net::NetTimings t;
  t.replyPeriod = milliseconds(37);
  t.shortReplyPeriod = milliseconds(7);
  t.firstWaitPeriod = milliseconds(74);
  t.linkSendPeriod = milliseconds(17);
  t.linkConnectPeriod = milliseconds(80);
  t.stallLimit = milliseconds(3000);
  t.masterWait = milliseconds(600);
  t.handshakeReply = milliseconds(300);
  t.lookupAnswer = milliseconds(17);
  t.listenRetry = milliseconds(50);
  return t;
}

NetHarness::NetHarness(net::NetTimings timings)
    : env{scheduler, registry, timers, identity, counters, prompter, timings} {
  // leftJustified(20, ' ') pads without cutting, so the 14-byte kVersion gains six blanks, the
  // same field WireClient builds for clients made by client().
  identity.versionField = QByteArray(kVersion).leftJustified(20, ' ');
  identity.connectionPassword = kPassword;
  identity.siteCode = QStringLiteral("T01");
  identity.currentPeriodYear = QStringLiteral("2024");
  // With drain hooked in, the work scheduled by each virtual timer firing runs before the next
  // timer fires.
  timers.drain = [this] { scheduler.drain(); };
}

NetHarness::~NetHarness() {
  settle();
}

void NetHarness::advance(milliseconds d) {
  settle();
  timers.advance(d);
  settle();
}

void NetHarness::settle() {
  // Passes are capped at 100 so work that keeps rescheduling itself cannot hang a test. Idleness
  // is checked again after a second pump, because pumping events can schedule new work.
  for (int pass = 0; pass < 100; ++pass) {
    PumpReady();
    scheduler.drain();
    if (scheduler.idle()) {
      PumpReady();
      if (scheduler.idle()) return;
    }
  }
}

bool NetHarness::pumpUntil(const std::function<bool()>& done, milliseconds limit) {
  return PumpUntil(done, limit);
}

std::unique_ptr<WireClient> NetHarness::client(quint16 port) {
  auto c = std::make_unique<WireClient>(QByteArray(kVersion), QByteArray(kPassword));
  // nullptr when the connection is not up within the default bound.
  if (!c->connectTo(port)) return nullptr;
  return c;
}

}  // namespace si::test
