/*
 * Tests that every send ends once its bytes stop leaving, or its acknowledgements stop arriving,
 * for the stall limit. The operation then throws OperationStalled and the connection closes.
 * Progress, meaning bytes leaving or an acknowledgement arriving, starts the count again.
 * Fake-transport cases decide when writes complete. Loopback cases show that a stalled client
 * leaves the others served. A raw socket that is never accepted from shows that an outgoing link's
 * watchdog wake-ups do not restart the bound. Time moves only through h.advance.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/errors.h"
#include "net/outgoing_link.h"
#include "net/report_stream.h"
#include "net/send.h"
#include "net_fixture.h"

namespace si::net::testing {
namespace {

class BoundsTest : public NetTest {
 protected:
  BoundsTest() {
    track(family.service);
    // Records the acknowledgement in the slot state and calls changed();
    // AnAcknowledgingPeerIsNeverStalled shows each one lets the waiting stream go on.
    family.table.immediate("@@ARReportSummary-Accepted@@", [](const ConnRef& c, const QByteArray&) {
      c.state().AckStateReport = 1;
      c.state().changed();
    });
  }

  // Runs send as the operation of "@@Go@@" and records how it ended.
  void route(std::function<QCoro::Task<>(ConnRef)> send) {
    // Each caught exception becomes a word in outcome, and outcome stays empty while the operation
    // runs; any other exception is not caught here.
    family.table.request("@@Go@@", [this, send](ConnRef c, QByteArray) -> QCoro::Task<> {
      try {
        co_await send(c);
        outcome = "completed";
      } catch (const OperationStalled&) {
        outcome = "stalled";
      } catch (const ConnectionGone&) {
        outcome = "gone";
      }
    });
  }

  FamilyFixture family{h, ReportRules()};
  QString outcome;
};

TEST_F(BoundsTest, APeerThatNeverAcknowledgesEndsTheStreamAfterTheStallLimit) {
  route([](ConnRef c) -> QCoro::Task<> {
    ReportStream stream(c, {});
    co_await stream.record("@@R@@");
  });
  FakeClient a = AdoptFake(family.service);
  a.control->queueWrites = false;  // the peer reads, but never acknowledges
  a.control->arrive(RequestFrame("@@Go@@"));
  h.settle();
  // 1ms short of the limit nothing has ended; the 2ms that follow pass it.
  h.advance(h.env.timings.stallLimit - 1ms);
  EXPECT_TRUE(outcome.isEmpty());
  EXPECT_GT(a.control->writes.size(), 50);  // resent every period meanwhile
  h.advance(2ms);
  EXPECT_EQ(outcome, QString("stalled"));
  EXPECT_TRUE(a.control->closed);
  EXPECT_EQ(family.service.clientCount(), 0);
  const SlotState& s = family.service.slots().state(a.slot());
  EXPECT_EQ(s.SendState, 5);
  EXPECT_EQ(s.AckStateReport, 5);
}

TEST_F(BoundsTest, APeerThatStopsReadingEndsTheSendAfterTheStallLimit) {
  route([](ConnRef c) -> QCoro::Task<> { co_await acknowledgedSend(c, "R", ReplyPolicy(c, 3701ms)); });
  FakeClient a = AdoptFake(family.service);  // writes stay queued: nothing leaves
  a.control->arrive(RequestFrame("@@Go@@"));
  h.settle();
  // Worked timing with limit L: progress at L/2; at L+1ms only L/2+1ms has passed since it, so
  // nothing ends; at 3L/2+1ms it is L+1ms, so the send is stalled.
  h.advance(h.env.timings.stallLimit / 2);
  a.control->progress(10);  // some bytes left: that is progress
  h.advance(h.env.timings.stallLimit / 2 + 1ms);
  EXPECT_TRUE(outcome.isEmpty());
  h.advance(h.env.timings.stallLimit / 2);
  EXPECT_EQ(outcome, QString("stalled"));
  // The single reply frame was the only write attempted; it was never resent.
  EXPECT_EQ(a.control->writes.size(), 1);
}

TEST_F(BoundsTest, RejectionsAndSendsWithoutWatchdogAreBoundedToo) {
  route([](ConnRef c) -> QCoro::Task<> { co_await sendRejection(c, "Wrong Version !"); });
  FakeClient a = AdoptFake(family.service);
  a.control->arrive(RequestFrame("@@Go@@"));
  h.settle();
  // A rejection sent with no watchdog still ends as stalled once exactly the limit has passed.
  h.advance(h.env.timings.stallLimit);
  EXPECT_EQ(outcome, QString("stalled"));
}

TEST_F(BoundsTest, AnAcknowledgingPeerIsNeverStalled) {
  route([](ConnRef c) -> QCoro::Task<> {
    ReportStream stream(c, {});
    for (int i = 0; i < 200; ++i) co_await stream.record("@@R@@");
  });
  FakeClient a = AdoptFake(family.service);
  a.control->queueWrites = false;
  a.control->arrive(RequestFrame("@@Go@@"));
  h.settle();
  // 199 acknowledgements 3000ms apart; the 200th record still waits for its own, so the outcome
  // stays empty until the last one arrives.
  for (int i = 0; i < 199; ++i) {
    h.advance(3000ms);  // slow, but each acknowledgement is progress
    a.control->arrive(RequestFrame("@@ARReportSummary-Accepted@@"));
  }
  h.settle();
  EXPECT_TRUE(outcome.isEmpty());
  a.control->arrive(RequestFrame("@@ARReportSummary-Accepted@@"));
  h.settle();
  EXPECT_EQ(outcome, QString("completed"));
}

TEST_F(BoundsTest, AStalledClientDoesNotHoldUpOthers) {
  route([](ConnRef c) -> QCoro::Task<> {
    ReportStream stream(c, {});
    co_await stream.record("@@R@@");
  });
  ASSERT_TRUE(family.service.listen(0, QHostAddress::LocalHost));
  auto silent = h.client(family.service.port());
  auto busy = h.client(family.service.port());
  silent->send("@@Go@@");
  EXPECT_EQ(silent->nextReply(), QByteArray("@@R@@"));
  for (int i = 0; i < 5; ++i) {
    // Five steps of a fifth of the limit add up to the limit, so the silent client, which never
    // acknowledged, is closed by the end.
    h.advance(h.env.timings.stallLimit / 5);
    busy->send("@@Go@@");
    ASSERT_TRUE(busy->nextReply()) << i;
    busy->ack("@@ARReportSummary-Accepted@@");
    h.settle();
  }
  EXPECT_TRUE(silent->waitClosed());
  EXPECT_TRUE(busy->isConnected());
  busy->send("@@Go@@");
  EXPECT_EQ(busy->nextReply(), QByteArray("@@R@@"));
}

TEST_F(BoundsTest, AClientThatStopsReadingIsClosedAfterTheStallLimitWhileOthersAreServed) {
  // A record far larger than both sockets' buffers: it cannot leave while the client does not read.
  const QByteArray large(8 * 1024 * 1024, 'x');
  // Large is bound apart from route, which only binds "@@Go@@", so it repeats the same mapping of
  // how the operation ended.
  family.table.request("@@Large@@", [this, large](ConnRef c, QByteArray) -> QCoro::Task<> {
    try {
      co_await acknowledgedSend(c, large, ReplyPolicy(c, 3701ms));
      outcome = "completed";
    } catch (const OperationStalled&) {
      outcome = "stalled";
    } catch (const ConnectionGone&) {
      outcome = "gone";
    }
  });
  route([](ConnRef c) -> QCoro::Task<> {
    ReportStream stream(c, {});
    co_await stream.record("@@R@@");
  });
  ASSERT_TRUE(family.service.listen(0, QHostAddress::LocalHost));
  auto deaf = h.client(family.service.port());
  auto other = h.client(family.service.port());
  deaf->stopReading();
  deaf->send("@@Large@@");
  h.settle();
  for (int i = 0; i < 4; ++i) {
    // Four steps of a quarter limit less 1ms come to the limit less 4ms, so the deaf send has not
    // ended yet; the 10ms after the loop passes it.
    h.advance(h.env.timings.stallLimit / 4 - 1ms);
    EXPECT_TRUE(outcome.isEmpty()) << i;
    other->send("@@Go@@");
    ASSERT_EQ(other->nextReply(), QByteArray("@@R@@")) << i;
    other->ack("@@ARReportSummary-Accepted@@");
    h.settle();
    outcome.clear();  // the other client's stream completed; only the deaf one's end counts below
  }
  h.advance(10ms);
  EXPECT_EQ(outcome, QString("stalled"));
  // Only the other client remains connected.
  EXPECT_EQ(family.service.clientCount(), 1);
  deaf->resume();  // a client that does not read cannot see the close either
  EXPECT_TRUE(deaf->waitClosed());
  EXPECT_TRUE(other->isConnected());
}

// A peer that lets a link connect but never reads: its listening socket is never accepted from and has
// a tiny receive buffer, so a large request stays queued on our side.
class DeafPeer {
 public:
  // Binds to port 0 on loopback and reads the chosen port back with getsockname. port_ stays 0 if
  // any step fails, which the test checks. The small receive buffer is set before listen, so the
  // pending connection starts with it.
  DeafPeer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int size = 4096;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 1) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~DeafPeer() { ::close(fd_); }
  // Not copyable, so the descriptor is closed by one owner only.
  DeafPeer(const DeafPeer&) = delete;
  DeafPeer& operator=(const DeafPeer&) = delete;
  quint16 port() const { return port_; }

 private:
  int fd_ = -1;
  quint16 port_ = 0;
};

TEST_F(BoundsTest, ALinkRequestThatNeverLeavesEndsAfterTheStallLimitDespiteTheWatchdog) {
  DeafPeer peer;
  ASSERT_NE(peer.port(), 0);
  OutgoingLink link(h.env, "pw");
  std::optional<LinkEvent> sent;
  OpInfo info;
  info.what = QStringLiteral("link send");
  // The coroutine runs under the harness scheduler and registry; sent stays empty until
  // connectAndSend returns its event.
  spawn(
      h.scheduler, h.registry,
      [&]() -> QCoro::Task<> {
        const Endpoint endpoint{QStringLiteral("127.0.0.1"), peer.port()};
        sent =
            co_await link.connectAndSend(endpoint, QByteArray(8 << 20, 'x'), h.env.timings.linkConnectPeriod);
      },
      std::move(info));
  ASSERT_TRUE(h.pumpUntil([&] { return link.isConnected(); }));
  h.settle();
  // The watchdog wakes the send every period; the bound must still count from the last bytes that left.
  const auto start = h.timers.now();
  const auto step = 10s;
  while (!sent && h.timers.now() - start < 2 * h.env.timings.stallLimit) h.advance(step);
  ASSERT_TRUE(sent.has_value()) << "the send never ended";
  EXPECT_EQ(*sent, LinkEvent::TimedOut);
  const auto elapsed = h.timers.now() - start;
  EXPECT_GE(elapsed, h.env.timings.stallLimit);
  EXPECT_LE(elapsed, h.env.timings.stallLimit + 2 * step);
  EXPECT_FALSE(link.isConnected());
}

}  // namespace
}  // namespace si::net::testing
