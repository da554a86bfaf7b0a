/*
 * Tests the send disciplines that request operations use. acknowledgedSend arms a watchdog that
 * resends an unconfirmed reply until it completes, hits its retry limit, loses its connection or
 * fails to write. sendRejection and sendOnce have no watchdog. Each SendTest case registers
 * "@@Go@@" in a fresh family fixture. The handler runs the send under test and records how it
 * ended in probe. The test then drives a FakeClient: writes records each frame written,
 * queueWrites and queued make bytes stay or leave, completeSend delivers the send-complete event,
 * and h.advance moves fake time. The file also covers progress messages, error paths,
 * one-request-at-a-time per connection, and BusyScope.
 */
#include <gtest/gtest.h>

#include "net/errors.h"
#include "net/frame.h"
#include "net/send.h"
#include "net_fixture.h"

namespace si::net::testing {
namespace {

// Runs one send as the operation of a request and records how it ended.
struct SendProbe {
  // Stays empty when the send threw, so end and error together tell a normal end from an
  // exception.
  std::optional<SendEnd> end;
  QString error;
  // Set on every exit, so a test can tell a send still waiting from one that has ended.
  bool finished = false;
};

class SendTest : public NetTest {
 protected:
  // Each call replaces the fixture, so loop iterations start from a clean family. The request
  // arrives and settles before the client is returned, so the send has made its first write.
  FakeClient start(FamilyRules rules, std::function<QCoro::Task<SendEnd>(ConnRef)> send) {
    family = std::make_unique<FamilyFixture>(h, std::move(rules));
    trackOnly(family->service);
    family->table.request("@@Go@@", [this, send](ConnRef c, QByteArray) -> QCoro::Task<> {
      try {
        probe.end = co_await send(c);
      } catch (const std::exception& e) {
        probe.error = QString::fromLatin1(e.what());
      }
      probe.finished = true;
    });
    FakeClient client = AdoptFake(family->service);
    client.control->arrive(RequestFrame("@@Go@@"));
    h.settle();
    return client;
  }

  std::unique_ptr<FamilyFixture> family;
  SendProbe probe;
};

TEST_F(SendTest, WatchdogDialectsPerFamily) {
  struct Case {
    FamilyRules rules;
    qint16 sendStateAfterWatchdog;
    // For the report family this is the sum of three fields; the other families write a single
    // field.
    double (*ack)(const SlotState&);  // the acknowledgement field the family's watchdog writes
  } cases[] = {
      {ReportRules(), 10, [](const SlotState& s) { return s.AckStateAR + s.AckStateSA + s.AckStateReport; }},
      {InvoiceRules(), 10, [](const SlotState& s) { return double(s.AckState); }},
      {TransactionRules(), 5, [](const SlotState& s) { return double(s.AckState); }},
  };
  for (const Case& c : cases) {
    // Cleared each round, so an earlier case's result cannot satisfy this case's checks.
    probe = {};
    FakeClient client = start(
        c.rules, [](ConnRef conn) { return acknowledgedSend(conn, "REPLY", ReplyPolicy(conn, 701ms)); });
    ASSERT_EQ(client.control->writes.size(), 1) << c.rules.name.toStdString();
    client.control->queueWrites = false;
    client.control->queued = 0;  // the bytes left, but the send-complete event is lost
    // One watchdog period passes while the bytes are gone but the send was never confirmed. This
    // must produce a resend: SendState back to 0 and a second write with the same text.
    h.advance(701ms);
    EXPECT_EQ(family->service.slots().state(client.slot()).SendState, 0)
        << c.rules.name.toStdString() << ": resend under way";
    EXPECT_EQ(client.control->writes.size(), 2) << c.rules.name.toStdString();
    EXPECT_EQ(ReplyTextOf(client.control->writes[1]), QByteArray("REPLY"));
    // The values the family's watchdog writes.
    auto fresh = c.rules.makeState();
    c.rules.onWatchdog(*fresh);
    EXPECT_EQ(fresh->SendState, c.sendStateAfterWatchdog) << c.rules.name.toStdString();
    // The report family's three fields sum to 30; the single field of the other families is 10.
    EXPECT_EQ(c.ack(*fresh), c.rules.family == Family::Report ? 30 : 10) << c.rules.name.toStdString();
    // Completing the resent copy ends the send as Completed and disarms the watchdog.
    client.control->completeSend();
    h.settle();
    EXPECT_TRUE(probe.finished);
    EXPECT_EQ(probe.end, SendEnd::Completed) << c.rules.name.toStdString();
    EXPECT_FALSE(client.connection->watchdogActive());
    // Closed so the next case's fixture starts with no live connection.
    family->service.closeAll();
    h.settle();
  }
}

// The transaction watchdog writes SendState 5, as the dialect cases show, while this policy
// carries 10. After one period the send ends as WatchdogEnded, and the first copy is the only
// write.
TEST_F(SendTest, ReplyThatTestsForTenGoesOutOnceOnTheTransactionSocket) {
  FakeClient client = start(TransactionRules(), [](ConnRef conn) {
    return acknowledgedSend(conn, "ONCE", SendPolicy{701ms, 10, std::nullopt});
  });
  client.control->queueWrites = false;
  client.control->queued = 0;
  h.advance(701ms);
  EXPECT_EQ(probe.end, SendEnd::WatchdogEnded);
  EXPECT_EQ(client.control->writes.size(), 1);
}

TEST_F(SendTest, RetryLimitsGiveUpWithOneBeep) {
  for (int limit : {150, 4500, 450}) {
    probe = {};
    const int beepsBefore = h.prompter.beeps();
    FakeClient client = start(TransactionRules(), [limit](ConnRef conn) {
      return acknowledgedSend(conn, "@@SI-ReadyToAccept@@", SendPolicy{3701ms, 5, limit});
    });
    client.control->queueWrites = false;
    client.control->queued = 0;
    // Each period with nothing queued makes one resend, so limit periods give limit + 1 writes
    // before giving up. The extra five periods only bound the loop.
    for (int i = 0; i < limit + 5 && !probe.finished; ++i) h.timers.advance(3701ms);
    h.settle();
    EXPECT_EQ(probe.end, SendEnd::GaveUp) << limit;
    EXPECT_EQ(client.control->writes.size(), limit + 1) << limit;
    // Giving up beeps once, not once per attempt.
    EXPECT_EQ(h.prompter.beeps(), beepsBefore + 1);
    EXPECT_FALSE(client.connection->watchdogActive());
    family->service.closeAll();
    h.settle();
  }
}

TEST_F(SendTest, NoResendWhileThePreviousCopyIsQueued) {
  FakeClient client = start(InvoiceRules(), [](ConnRef conn) {
    return acknowledgedSend(conn, "BIG", SendPolicy{701ms, 10, 3});
  });
  // The bytes stay queued: attempts are counted, nothing more is written, the limit still applies.
  for (int i = 0; i < 4; ++i) h.advance(701ms);
  EXPECT_EQ(client.control->writes.size(), 1);
  EXPECT_EQ(probe.end, SendEnd::GaveUp);
}

TEST_F(SendTest, QueuedCopyCompletingEndsTheSend) {
  FakeClient client = start(
      ReportRules(), [](ConnRef conn) { return acknowledgedSend(conn, "R", ReplyPolicy(conn, 3701ms)); });
  // Both periods pass while the first copy is still queued. Its completion then ends the send,
  // with no second copy written.
  h.advance(3701ms);
  h.advance(3701ms);
  client.control->completeSend();
  h.settle();
  EXPECT_EQ(probe.end, SendEnd::Completed);
  EXPECT_EQ(client.control->writes.size(), 1);
}

TEST_F(SendTest, CloseDuringTheWaitEndsTheSend) {
  FakeClient client = start(
      TransactionRules(), [](ConnRef conn) { return acknowledgedSend(conn, "R", ReplyPolicy(conn, 701ms)); });
  // The peer closes while the send waits for confirmation. The send throws "connection gone", and
  // no resend happens afterward even after 5000ms.
  client.control->peerClose();
  h.settle();
  EXPECT_TRUE(probe.finished);
  EXPECT_EQ(probe.error, QString("connection gone"));
  EXPECT_FALSE(client.connection->watchdogActive());
  h.advance(5000ms);
  EXPECT_EQ(client.control->writes.size(), 1);
  const SlotState& s = family->service.slots().state(client.slot());
  // The close writes 5 into SendState and frees the slot.
  EXPECT_EQ(s.SendState, 5);
  EXPECT_EQ(s.InUseFlag, 0);
}

TEST_F(SendTest, AWriteOnAGoneSocketEndsTheOperation) {
  family = std::make_unique<FamilyFixture>(h, InvoiceRules());
  trackOnly(family->service);
  bool reached = false;
  family->table.request("@@Go@@", [&](ConnRef c, QByteArray) -> QCoro::Task<> {
    co_await acknowledgedSend(c, "R", ReplyPolicy(c, 701ms));
    reached = true;
  });
  FakeClient client = AdoptFake(family->service);
  // Every write fails. The operation never resumes past its send, and the registry ends with no
  // live tasks.
  client.control->writeFails = true;
  client.control->arrive(RequestFrame("@@Go@@"));
  h.settle();
  EXPECT_FALSE(reached);
  EXPECT_FALSE(client.connection->watchdogActive());
  EXPECT_EQ(h.registry.live(), 0);
}

TEST_F(SendTest, RejectionAndSendOnceHaveNoWatchdog) {
  FakeClient client = start(ReportRules(), [](ConnRef conn) -> QCoro::Task<SendEnd> {
    // The rejection is framed directly, so writes[0] equals FrameMessage of the text. sendOnce
    // writes only after the rejection's send-complete event.
    co_await sendRejection(conn, "Invalid Password !");
    co_await sendOnce(conn, "ONCE");
    co_return SendEnd::Completed;
  });
  EXPECT_FALSE(client.connection->watchdogActive());
  // 10000ms with no watchdog leads to no resend of either message.
  h.advance(10000ms);
  ASSERT_EQ(client.control->writes.size(), 1);
  EXPECT_EQ(client.control->writes[0], FrameMessage("Invalid Password !"));
  client.control->completeSend();
  h.settle();
  ASSERT_EQ(client.control->writes.size(), 2);
  EXPECT_EQ(ReplyTextOf(client.control->writes[1]), QByteArray("ONCE"));
  h.advance(10000ms);
  client.control->completeSend();
  h.settle();
  EXPECT_EQ(probe.end, SendEnd::Completed);
  EXPECT_EQ(client.control->writes.size(), 2);
}

TEST_F(SendTest, ProgressMessageAndItsResend) {
  // The tag is 16 bytes, followed by rows done and rows total, each left-justified to 20 bytes: 16
  // + 20 + 20 = 56.
  EXPECT_EQ(ProgressMessage(50, 1234),
            QByteArray("@@PMProgressIs@@") + "50" + QByteArray(18, ' ') + "1234" + QByteArray(16, ' '));
  EXPECT_EQ(ProgressMessage(50, 1234).size(), 56);
  FakeClient client = start(ReportRules(), [](ConnRef conn) -> QCoro::Task<SendEnd> {
    // SendPMProgress builds its text from these two slot fields.
    auto& report = conn.as<ReportSlotState>();
    report.ProgressRowsDone = 50;
    report.ProgressRowsTotal = 1234;
    co_await SendPMProgress(conn);
    co_return SendEnd::Completed;
  });
  client.control->queueWrites = false;
  client.control->queued = 0;
  // Two periods with nothing queued give two resends, three writes in all, each carrying the same
  // progress text.
  h.advance(3701ms);
  h.advance(3701ms);
  ASSERT_EQ(client.control->writes.size(), 3);
  EXPECT_EQ(ReplyTextOf(client.control->writes[2]), ProgressMessage(50, 1234));
  client.control->completeSend();
  h.settle();
  EXPECT_EQ(probe.end, SendEnd::Completed);
}

TEST_F(SendTest, ErrorPathDisarmsTheWatchdogAndSendsNothing) {
  family = std::make_unique<FamilyFixture>(h, ReportRules());
  trackOnly(family->service);
  family->table.request("@@Go@@", [](ConnRef c, QByteArray) -> QCoro::Task<> {
    // The handler arms the watchdog by hand, then throws after an await that does not suspend, so
    // the exception passes through the coroutine.
    c.connection().armWatchdog(3701ms);
    co_await std::suspend_never{};
    throw std::runtime_error("table missing");
  });
  FakeClient client = AdoptFake(family->service);
  client.control->arrive(RequestFrame("@@Go@@"));
  h.settle();
  EXPECT_FALSE(client.connection->watchdogActive());
  EXPECT_TRUE(client.control->writes.isEmpty());
  // The exception text is stored in the slot's LastErrorText, and nothing is written to the
  // client.
  EXPECT_EQ(family->service.slots().state(client.slot()).LastErrorText, QString("table missing"));
  // The connection stays and serves the next request.
  EXPECT_TRUE(client.connection->live());
}

TEST_F(SendTest, RequestsOfOneConnectionRunOneAtATime) {
  family = std::make_unique<FamilyFixture>(h, InvoiceRules());
  trackOnly(family->service);
  QList<QByteArray> order;
  family->table.request("@@Req", [&](ConnRef c, QByteArray command) -> QCoro::Task<> {
    order << "start " + command;
    co_await acknowledgedSend(c, command, ReplyPolicy(c, 701ms));
    order << "end " + command;
  });
  // Immediate rows run while the arrival is being read, before any request is scheduled.
  family->table.immediate("@@Ack@@", [&](const ConnRef&, const QByteArray&) { order << "ack"; });
  FakeClient client = AdoptFake(family->service);
  // Three frames in one arrival. The two request rows must run one after the other, and the
  // acknowledgement row runs at once.
  client.control->arrive(RequestFrame("@@Req1@@") + RequestFrame("@@Req2@@") + RequestFrame("@@Ack@@"));
  h.settle();
  // The acknowledgement row runs in the reading code; the requests start from the scheduler, in turn.
  EXPECT_EQ(order, (QList<QByteArray>{"ack", "start @@Req1@@"}));
  client.control->completeSend();
  h.settle();
  // The second request starts only after the first one's send completes.
  client.control->completeSend();
  h.settle();
  EXPECT_EQ(order,
            (QList<QByteArray>{"ack", "start @@Req1@@", "end @@Req1@@", "start @@Req2@@", "end @@Req2@@"}));
}

TEST_F(SendTest, BusyScopeClearsOnEveryExitButNotAfterTheSlotChangedHands) {
  InvoiceSlotState state;
  {
    // While a scope is alive, BusyFlag is -1. Destroying it, including during an exception unwind,
    // sets BusyFlag back to 0.
    BusyScope busy(state, 7);
    EXPECT_EQ(state.BusyFlag, -1);
  }
  EXPECT_EQ(state.BusyFlag, 0);
  try {
    BusyScope busy(state, 7);
    throw std::runtime_error("failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(state.BusyFlag, 0);
  auto old = std::make_unique<BusyScope>(state, 7);
  BusyScope next(state, 8);  // the next client's step on the same slot
  // The older scope is destroyed after a scope with a different second argument has taken the same
  // state. BusyFlag stays -1, so the new owner's mark survives.
  old.reset();
  EXPECT_EQ(state.BusyFlag, -1);
}

}  // namespace
}  // namespace si::net::testing
