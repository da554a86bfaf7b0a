#include <gtest/gtest.h>

#include "net/errors.h"
#include "net/report_stream.h"
#include "net/send.h"
#include "net_fixture.h"

namespace si::net::testing {
namespace {

class BoundsTest : public NetTest {
 protected:
  BoundsTest() {
    track(family.service);
    family.table.immediate("@@ARReportSummary-Accepted@@", [](const ConnRef& c, const QByteArray&) {
      c.state().AckStateReport = 1;
      c.state().changed();
    });
  }

  // Runs send as the operation of "@@Go@@" and records how it ended.
  void route(std::function<QCoro::Task<>(ConnRef)> send) {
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
  h.advance(h.env.timings.stallLimit / 2);
  a.control->progress(10);  // some bytes left: that is progress
  h.advance(h.env.timings.stallLimit / 2 + 1ms);
  EXPECT_TRUE(outcome.isEmpty());
  h.advance(h.env.timings.stallLimit / 2);
  EXPECT_EQ(outcome, QString("stalled"));
  EXPECT_EQ(a.control->writes.size(), 1);
}

TEST_F(BoundsTest, RejectionsAndSendsWithoutWatchdogAreBoundedToo) {
  route([](ConnRef c) -> QCoro::Task<> { co_await sendRejection(c, "Wrong Version !"); });
  FakeClient a = AdoptFake(family.service);
  a.control->arrive(RequestFrame("@@Go@@"));
  h.settle();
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

}  // namespace
}  // namespace si::net::testing
