#include <gtest/gtest.h>

#include "net/frame.h"
#include "net/outgoing_link.h"
#include "support/fake_sibling_server.h"
#include "support/net_harness.h"

namespace si::net {
namespace {

using namespace std::chrono_literals;
using test::FakeSiblingServer;

// The command of a request frame the peer read (after VersionField and password).
QByteArray CommandOf(const QByteArray& body) {
  return body.mid(40);
}

QByteArray Echo(const QByteArray& body) {
  return "A:" + CommandOf(body);
}

// Two requests over one link, each answered in turn: what the peer read and the replies taken.
class OutgoingLinkTest : public ::testing::Test {
 protected:
  OutgoingLinkTest() : port(peer.listen()) {}
  ~OutgoingLinkTest() override {
    EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
    link.close();
    h.settle();
  }

  // The first request and its reply on a new connection.
  void startFirst() {
    OpInfo info;
    info.what = QStringLiteral("first request");
    spawn(
        h.scheduler, h.registry,
        [this]() -> QCoro::Task<> {
          const Endpoint endpoint{QStringLiteral("127.0.0.1"), port};
          firstSent = co_await link.connectAndSend(endpoint, "@@Q1@@", h.env.timings.linkConnectPeriod);
          firstReply = (co_await link.nextReply(h.env.timings.handshakeReply)).text;
        },
        std::move(info));
  }
  // The second request and its reply on the same connection.
  QByteArray second() {
    auto reply = std::make_shared<std::optional<QByteArray>>();
    OpInfo info;
    info.what = QStringLiteral("second request");
    spawn(
        h.scheduler, h.registry,
        [this, reply]() -> QCoro::Task<> {
          if (co_await link.send("@@Q2@@") != LinkEvent::Sent) {
            *reply = QByteArray("<not sent>");
            co_return;
          }
          *reply = (co_await link.nextReply(h.env.timings.handshakeReply)).text;
        },
        std::move(info));
    EXPECT_TRUE(h.pumpUntil([&] { return reply->has_value(); }));
    return reply->value_or("<no reply>");
  }
  QList<QByteArray> commandsRead() const {
    QList<QByteArray> commands;
    for (const QByteArray& body : peer.framesReceived()) commands << CommandOf(body);
    return commands;
  }

  test::NetHarness h;
  FakeSiblingServer peer{FakeSiblingServer::Role::CallCycle, QByteArray(test::NetHarness::kVersion)};
  quint16 port;
  OutgoingLink link{h.env, "pw"};
  std::optional<LinkEvent> firstSent;
  std::optional<QByteArray> firstReply;
};

// The send completes, and the watchdog fires before the waiting request has resumed: what it saw
// stands, and the request does not go out a second time.
TEST_F(OutgoingLinkTest, AWatchdogFiringAfterTheSendCompletedInTheSamePassSendsNothingAgain) {
  ASSERT_NE(port, 0);
  peer.accept().readFrame().answer(&Echo).readFrame().answer(&Echo);
  startFirst();
  // Events only, so the completed send's resumption is queued and not yet run.
  ASSERT_TRUE(h.pumpUntil([&] { return link.sendState() == 1; }));
  ASSERT_FALSE(h.scheduler.idle()) << "the request resumed already; the pass was not reproduced";
  h.timers.advance(h.env.timings.linkSendPeriod);
  ASSERT_TRUE(h.pumpUntil([&] { return firstReply.has_value(); }));
  EXPECT_EQ(firstSent, LinkEvent::Sent);
  EXPECT_EQ(*firstReply, QByteArray("A:@@Q1@@"));

  EXPECT_EQ(second(), QByteArray("A:@@Q2@@"));
  EXPECT_EQ(commandsRead(), (QList<QByteArray>{"@@Q1@@", "@@Q2@@"}));
}

// A frame that came after the awaited reply (a late or doubled answer) is not the next request's answer.
TEST_F(OutgoingLinkTest, AFrameLeftOverFromAnEarlierRequestIsNotTheNextOnesAnswer) {
  ASSERT_NE(port, 0);
  const QByteArray version = QByteArray(test::NetHarness::kVersion).leftJustified(20, ' ');
  peer.accept()
      .readFrame()
      .replyRaw(FrameMessage(version + "A:@@Q1@@") + FrameMessage(version + "A:@@Q0@@"))
      .readFrame()
      .answer(&Echo);
  startFirst();
  ASSERT_TRUE(h.pumpUntil([&] { return firstReply.has_value(); }));
  EXPECT_EQ(*firstReply, QByteArray("A:@@Q1@@"));
  h.settle();

  EXPECT_EQ(second(), QByteArray("A:@@Q2@@"));
  EXPECT_EQ(commandsRead(), (QList<QByteArray>{"@@Q1@@", "@@Q2@@"}));
}

}  // namespace
}  // namespace si::net
