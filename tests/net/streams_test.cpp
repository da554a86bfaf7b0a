/*
 * Tests for ReportStream and TurboBatch. A report operation streams records to a client and waits
 * for each acknowledgement, handling a watchdog time-out as its StreamRules say. TurboBatch packs
 * records into in-progress messages that carry a count field. StreamFixture registers an operation
 * that streams n records and counts starts, completions and stops. The fake-transport suites drive
 * acknowledgements, send completion and virtual time by hand through h.settle and h.advance. The
 * loopback suites use a socket client, and the last test runs on the Qt timer with shortened
 * timings.
 */
#include <gtest/gtest.h>

#include "net/frame.h"
#include "net/report_stream.h"
#include "net/send.h"
#include "net/turbo_batch.h"
#include "net_fixture.h"
#include "platform/timer_service.h"
#include "support/event_pump.h"
#include "text/number_text.h"

namespace si::net::testing {
namespace {

// Each record is the summary token followed by its number padded to 20 characters, so Record(1)
// and Record(10) have the same length and differ only in text.
QByteArray Record(int i) {
  return "@@ARReportSummary@@" + QByteArray::number(i).leftJustified(20, ' ');
}
const QByteArray kEnd = "@@EOF-ARReportSummary@@";

// A report service whose "@@GetAll-ARReportSummary@@n" streams n records with the given rules.
class StreamFixture {
 public:
  StreamFixture(test::NetHarness& h, StreamRules rules)
      : dispatcher(ReportTestRows(), h.identity, listeners), service(h.env, ReportRules(), dispatcher) {
    // The operation reads the record count from the request argument, so
    // "@@GetAll-ARReportSummary@@2" streams Record(1) and Record(2) and then the end text.
    dispatcher.connectOperation("SendARReportSummary", [this, rules](ReportRequest r) -> QCoro::Task<> {
      ++started;
      ReportStream stream(r.conn, rules);
      const int n = r.argument.toInt();
      for (int i = 1; i <= n; ++i) {
        // A false result from record ends the operation at once, without the end step, and sets
        // stopped; FiveMidStreamStopsWithoutEndStep relies on this.
        if (!co_await stream.record(Record(i))) {
          stopped = true;
          co_return;
        }
      }
      co_await stream.end(kEnd);
      // completed is raised only once end has returned, so the tests use it to tell a finished
      // stream from one that is still waiting or was abandoned.
      ++completed;
    });
  }

  // listeners is declared before dispatcher because the dispatcher's constructor takes it, and
  // members are built in declaration order.
  ListenerSet listeners;
  ReportDispatcher dispatcher;
  // service comes after dispatcher for the same reason: its constructor takes the dispatcher.
  FamilyService service;
  int started = 0;
  int completed = 0;
  bool stopped = false;
};

// Stream rules on fake transports: the test decides when sends complete and what the client says.
class StreamRulesTest : public NetTest {
 protected:
  // begin replaces any earlier fixture, so each case in a loop gets a fresh dispatcher and
  // service, and trackOnly is pointed at the new one.
  FakeClient begin(StreamRules rules, int records) {
    fixture = std::make_unique<StreamFixture>(h, rules);
    trackOnly(fixture->service);
    FakeClient c = AdoptFake(fixture->service);
    c.control->queueWrites = false;  // sends leave at once; the acknowledgements drive the stream
    c.control->arrive(RequestFrame("@@GetAll-ARReportSummary@@" + QByteArray::number(records)));
    // Settling lets the operation run to its first wait, so the returned client already holds
    // Record(1) among its writes.
    h.settle();
    return c;
  }
  void say(FakeClient& c, QByteArray command) {
    c.control->arrive(RequestFrame(command));
    h.settle();
  }
  // The reply texts come back in write order, so a resent record shows up as a repeated entry.
  static QList<QByteArray> Texts(const FakeClient& c) {
    QList<QByteArray> out;
    for (const QByteArray& w : c.control->writes) out << ReplyTextOf(w);
    return out;
  }

  std::unique_ptr<StreamFixture> fixture;
};

TEST_F(StreamRulesTest, AckInTimeMovesOnAndTheEndGoesOnce) {
  FakeClient c = begin({}, 2);
  say(c, "@@ARReportSummary-Accepted@@ 1");
  say(c, "@@ARReportSummary-Accepted@@ 2");
  EXPECT_EQ(Texts(c), (QList<QByteArray>{Record(1), Record(2), kEnd}));
  // The end-of-stream text waits for its send-complete; a time-out does not send it again.
  h.advance(3701ms);
  h.advance(3701ms);
  // Two watchdog periods pass while the end frame's send is still pending, yet the write count
  // stays at three.
  EXPECT_EQ(c.control->writes.size(), 3);
  // Completing the pending send lets end return, so completed reaches 1.
  c.control->completeSend();
  h.settle();
  EXPECT_EQ(fixture->completed, 1);
}

TEST_F(StreamRulesTest, NoAckSendsTheRecordAgainAfterTheWatchdogPeriod) {
  FakeClient c = begin({}, 1);
  // After 3700 ms there is still one write; the extra millisecond crosses the 3701 ms period and
  // brings the resend.
  h.advance(3700ms);
  EXPECT_EQ(c.control->writes.size(), 1);
  h.advance(1ms);
  EXPECT_EQ(Texts(c), (QList<QByteArray>{Record(1), Record(1)}));
  say(c, "@@ARReportSummary-Accepted@@ 1");
  EXPECT_EQ(Texts(c).last(), kEnd);
}

// Each case gives one acknowledgement and then lets one period pass. The second write shows
// whether the delivered test accepted it: Record(2) means the stream moved on, and Record(1) means
// it resent. With CountIsAckNumber, number 1 matches the single record sent and 7 does not. With
// KeyIsAckText, "1 " counts and "2" does not. With None, even a matching number is resent.
TEST_F(StreamRulesTest, DeliveredTestsAtATimeout) {
  struct Case {
    const char* what;
    StreamRules rules;
    QByteArray clientSays;  // an acknowledgement that sets the number or text but not the stream's field
    bool resent;
  } cases[] = {
      {"count is AckNumber",
       {AckField::SA, StreamRules::Delivered::CountIsAckNumber},
       "@@ARReportSummary-Accepted@@ 1",
       false},
      {"count is not AckNumber",
       {AckField::SA, StreamRules::Delivered::CountIsAckNumber},
       "@@ARReportSummary-Accepted@@ 7",
       true},
      {"key is AckText",
       {AckField::SA, StreamRules::Delivered::KeyIsAckText, 20},
       "@@ARReportSendingAccepted@@ 1 ",
       false},
      {"key is not AckText",
       {AckField::SA, StreamRules::Delivered::KeyIsAckText, 20},
       "@@ARReportSendingAccepted@@ 2",
       true},
      {"no delivered test",
       {AckField::SA, StreamRules::Delivered::None},
       "@@ARReportSummary-Accepted@@ 1",
       true},
  };
  for (const Case& k : cases) {
    FakeClient c = begin(k.rules, 2);
    say(c, k.clientSays);
    h.advance(3701ms);
    // value(1) yields an empty array when there is no second write, so a missing write fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(Texts(c).value(1), k.resent ? Record(1) : Record(2)) << k.what;
    // Closing and settling ends this case's stream before begin builds the next fixture.
    fixture->service.closeAll();
    h.settle();
  }
}

TEST_F(StreamRulesTest, ARecordStillQueuedAtATimeoutIsNotSentAgain) {
  FakeClient c = begin({}, 2);
  c.control->queueWrites = true;
  c.control->queued = 500;  // the first record has not left yet
  h.advance(3701ms);
  h.advance(3701ms * 3);
  // The first record stays queued through four periods. It is written only once, and the watchdog
  // is no longer running.
  EXPECT_EQ(c.control->writes.size(), 1);
  EXPECT_FALSE(c.connection->watchdogActive());
  // With no watchdog left, only the client's acknowledgement moves the stream on to Record(2).
  say(c, "@@ARReportSummary-Accepted@@ 1");
  EXPECT_EQ(Texts(c).last(), Record(2));
}

TEST_F(StreamRulesTest, FiveMidStreamStopsWithoutEndStep) {
  FakeClient c = begin({}, 3);
  say(c, "@@ARReportSummary-Accepted@@ 1");
  // An aging acknowledgement with code 5 makes record return false. The stream stops after
  // Record(2) and never writes the end text.
  say(c, "@@ARReportAging-Accepted@@5");
  EXPECT_TRUE(fixture->stopped);
  EXPECT_EQ(Texts(c), (QList<QByteArray>{Record(1), Record(2)}));
}

TEST_F(StreamRulesTest, MoveOnAndAlwaysResendVariants) {
  StreamRules moveOn;
  moveOn.onTimeout = StreamRules::OnTimeout::MoveOn;
  FakeClient c = begin(moveOn, 2);
  // With MoveOn, a period without an acknowledgement sends Record(2) rather than Record(1) again.
  h.advance(3701ms);
  EXPECT_EQ(Texts(c), (QList<QByteArray>{Record(1), Record(2)}));
  fixture->service.closeAll();
  h.settle();

  StreamRules always;
  always.delivered = StreamRules::Delivered::CountIsAckNumber;
  always.onTimeout = StreamRules::OnTimeout::AlwaysResend;
  FakeClient d = begin(always, 2);
  say(d, "@@SAReportSendingAccepted@@ 1");  // sets AckNumber, not AckStateReport
  h.advance(3701ms);
  // With AlwaysResend, an acknowledgement number that would pass CountIsAckNumber still does not
  // prevent the resend.
  EXPECT_EQ(Texts(d), (QList<QByteArray>{Record(1), Record(1)}));
}

TEST_F(StreamRulesTest, MoveOnWaitsForTheClientWhileTheRecordIsStillQueued) {
  StreamRules moveOn;
  moveOn.onTimeout = StreamRules::OnTimeout::MoveOn;
  fixture = std::make_unique<StreamFixture>(h, moveOn);
  trackOnly(fixture->service);
  // queueWrites is left as AdoptFake set it, not cleared as begin clears it, so Record(1) stays
  // unsent.
  FakeClient c = AdoptFake(fixture->service);
  c.control->arrive(RequestFrame("@@GetAll-ARReportSummary@@2"));
  h.settle();
  h.advance(3701ms * 3);
  // Three periods pass, yet MoveOn does not reach Record(2) while the record is still queued.
  EXPECT_EQ(Texts(c), (QList<QByteArray>{Record(1)}));
  say(c, "@@ARReportSummary-Accepted@@ 1");
  EXPECT_EQ(Texts(c), (QList<QByteArray>{Record(1), Record(2)}));
}

TEST_F(StreamRulesTest, FirstPeriodAppliesToTheFirstWaitOnly) {
  StreamRules rules;
  rules.firstPeriod = 7402ms;
  FakeClient c = begin(rules, 1);
  // firstPeriod is 7402 ms, twice the period. Nothing is resent at 3701 ms, the first resend comes
  // at 7402 ms, and later ones follow every 3701 ms.
  h.advance(3701ms);
  EXPECT_EQ(c.control->writes.size(), 1);
  h.advance(3701ms);
  EXPECT_EQ(c.control->writes.size(), 2);
  h.advance(3701ms);
  EXPECT_EQ(c.control->writes.size(), 3);
}

TEST_F(StreamRulesTest, LatchedAckIsNotOverwrittenByALaterWatchdog) {
  FakeClient c = begin({}, 2);
  // The acknowledgement arrives and, before the stream resumes, the watchdog period passes.
  c.control->arrive(RequestFrame("@@ARReportSummary-Accepted@@ 1"));
  // The timers are advanced without settling first, so the acknowledgement and two watchdog
  // expiries are pending together. The expected texts show that the acknowledgement still moves
  // the stream on, with no resend of Record(1).
  h.timers.advance(3701ms * 2);
  h.settle();
  EXPECT_EQ(Texts(c), (QList<QByteArray>{Record(1), Record(2)}));
}

// The aging stream reads the acknowledgement itself.
TEST_F(StreamRulesTest, AttemptReturnsTheNavigationCode) {
  // The aging operation is connected on the fixture's dispatcher next to the summary one and
  // awaits attempt directly. It collects each returned code.
  fixture = std::make_unique<StreamFixture>(h, StreamRules{});
  trackOnly(fixture->service);
  auto& f = fixture;
  QList<double> codes;
  f->dispatcher.connectOperation("SendARReportAging", [&](ReportRequest r) -> QCoro::Task<> {
    ReportStream stream(r.conn, {});
    // Each attempt writes one record and returns the code the client sent, as a double.
    for (int i = 0; i < 4; ++i) codes << co_await stream.attempt(Record(i));
  });
  FakeClient c = AdoptFake(f->service);
  c.control->queueWrites = false;
  c.control->arrive(RequestFrame("@@GetAll-ARReportAging@@"));
  h.settle();
  auto say = [&](const char* code) {
    c.control->arrive(RequestFrame(QByteArray("@@ARReportAging-Accepted@@") + code));
    h.settle();
  };
  say("2");
  say("7");
  say("0");            // leaves the wait running
  h.advance(3701ms);   // the time-out ends it with 10
  say("99999999999");  // out of 32-bit range: ignored
  say("4");
  // Neither 0 nor the out-of-range number ends an attempt. The time-out yields 10, so the codes
  // are 2, 7, 10 and 4.
  EXPECT_EQ(codes, (QList<double>{2, 7, 10, 4}));
  // Four attempts wrote four records, so none was written twice.
  EXPECT_EQ(c.control->writes.size(), 4);
}

class TurboBatchTest : public NetTest {};

TEST_F(TurboBatchTest, RecordsTwentyFiveToAMessage) {
  struct Case {
    int records;
    QList<QPair<int, int>> messages;  // (count field, records carried) of each in-progress message
    int inEnd;
  } cases[] = {
      {0, {}, 0}, {24, {}, 24}, {25, {{25, 24}}, 1}, {49, {{25, 24}}, 25}, {50, {{25, 24}, {50, 25}}, 1}};
  const QByteArray token = "@@ARReportSummaryTurbo-InProgress@@";
  const QByteArray endToken = "@@EOF-ARReportSummaryTurbo@@";
  for (const TurboBatch::Pace pace : {TurboBatch::Pace::AwaitEach, TurboBatch::Pace::BuildAhead}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(::testing::Message() << k.records << " records, pace " << static_cast<int>(pace));
      FamilyFixture f(h, ReportRules());
      f.table.request("@@Turbo@@", [&](ConnRef conn, QByteArray) -> QCoro::Task<> {
        TurboBatch batch(conn, token, TurboBatch::Collect::OneAhead, pace);
        for (int i = 1; i <= k.records; ++i) {
          if (!co_await batch.add("R" + QByteArray::number(i).rightJustified(3, '0'))) co_return;
        }
        co_await batch.end(endToken);
      });
      // The acknowledgement handler only sets AckStateAR and signals the change; the loop below
      // replies with each message's count.
      f.table.immediate("@@ARReportSendingAccepted@@", [](const ConnRef& conn, const QByteArray&) {
        conn.state().AckStateAR = 1;
        conn.state().changed();
      });
      FakeClient c = AdoptFake(f.service);
      c.control->queueWrites = false;
      c.control->arrive(RequestFrame("@@Turbo@@"));
      h.settle();
      for (int m = 0; m < k.messages.size(); ++m) {
        ASSERT_EQ(c.control->writes.size(), m + 1);
        const QByteArray text = ReplyTextOf(c.control->writes[m]);
        ASSERT_TRUE(text.startsWith(token));
        // The count field is NumberText of the count padded to 20 characters. Each record such as
        // "R001" takes 4 bytes, so the body is 4 times the records carried.
        EXPECT_EQ(text.mid(token.size(), 20),
                  text::NumberText(k.messages[m].first).toLatin1().leftJustified(20, ' '));
        EXPECT_EQ(text.mid(token.size() + 20).size(), 4 * k.messages[m].second);
        c.control->arrive(
            RequestFrame("@@ARReportSendingAccepted@@" + QByteArray::number(k.messages[m].first)));
        h.settle();
      }
      ASSERT_EQ(c.control->writes.size(), k.messages.size() + 1);
      const QByteArray end = ReplyTextOf(c.control->writes.last());
      ASSERT_TRUE(end.startsWith(endToken));
      EXPECT_EQ(end.mid(endToken.size()).size(), 4 * k.inEnd);
      if (k.records > 0) {
        // The end text finishes with the last record, for example "R049" for 49 records.
        EXPECT_TRUE(end.endsWith("R" + QByteArray::number(k.records).rightJustified(3, '0')));
      }
      f.service.closeAll();
      h.settle();
    }
  }
}

// A batch of 30 records ("@@Turbo@@": one in-progress message of 25, then the end) whose client sets
// AckText with "@@Text@@<text>" and never the acknowledgement state; at either pace.
class TurboAckTextTest : public NetTest, public ::testing::WithParamInterface<TurboBatch::Pace> {
 protected:
  TurboAckTextTest() {
    // The operation adds 30 records, so it sends one in-progress message and then the end. It
    // ignores add's result.
    f.table.request("@@Turbo@@", [pace = GetParam()](ConnRef conn, QByteArray) -> QCoro::Task<> {
      TurboBatch batch(conn, "@@T@@", TurboBatch::Collect::OneAhead, pace);
      for (int i = 1; i <= 30; ++i) co_await batch.add("x");
      co_await batch.end("@@E@@");
    });
    f.table.immediate("@@Text@@", [](const ConnRef& conn, const QByteArray& command) {
      // mid(8) drops the 8-character "@@Text@@" token, leaving the text to store in AckText.
      conn.state().AckText = command.mid(8);
    });
    c.control->queueWrites = false;
    track(f.service);
  }
  // f is declared before c because c is built from f.service; both exist before the constructor
  // body uses them.
  FamilyFixture f{h, ReportRules()};
  FakeClient c = AdoptFake(f.service);
};

INSTANTIATE_TEST_SUITE_P(Paces, TurboAckTextTest,
                         ::testing::Values(TurboBatch::Pace::AwaitEach, TurboBatch::Pace::BuildAhead));

TEST_P(TurboAckTextTest, TimeoutOnAMessageWhoseCountIsAlreadyAcknowledgedDoesNotResend) {
  c.control->arrive(RequestFrame("@@Turbo@@"));
  h.settle();
  c.control->arrive(RequestFrame("@@Text@@7"));
  h.advance(3701ms);
  // AckText 7 does not match the count 25, so the period brings a byte-for-byte copy of the first
  // message.
  EXPECT_EQ(c.control->writes.size(), 2) << "resent: the count 25 was not acknowledged";
  EXPECT_EQ(c.control->writes[1], c.control->writes[0]);
  // Once AckText matches the count 25, the next period moves on to the end message instead of
  // resending.
  c.control->arrive(RequestFrame("@@Text@@25"));
  h.advance(3701ms);
  ASSERT_EQ(c.control->writes.size(), 3);
  EXPECT_TRUE(ReplyTextOf(c.control->writes[2]).startsWith("@@E@@"));
}

TEST_P(TurboAckTextTest, AnAcknowledgementLeftFromAnEarlierReportDoesNotCountForTheNextOne) {
  // AckText is set to 25 before the report starts, yet the first message is still resent after a
  // period.
  c.control->arrive(RequestFrame("@@Text@@25"));  // what the previous batch was acknowledged with
  c.control->arrive(RequestFrame("@@Turbo@@"));
  h.settle();
  h.advance(3701ms);
  ASSERT_EQ(c.control->writes.size(), 2);
  EXPECT_TRUE(ReplyTextOf(c.control->writes[1]).startsWith("@@T@@")) << "the first message goes again";
}

// Building ahead: how far a report of 60 records has collected while its first message is unanswered.
class TurboPaceTest : public NetTest {
 protected:
  struct Run {
    // collected counts each record handed to add, including one whose add is still waiting.
    int collected = 0;
  };
  void serve(FamilyFixture& f, TurboBatch::Pace pace, Run& run) {
    f.table.request("@@Turbo@@", [&run, pace](ConnRef conn, QByteArray) -> QCoro::Task<> {
      TurboBatch batch(conn, "@@T@@", TurboBatch::Collect::OneAhead, pace);
      for (int i = 1; i <= 60; ++i) {
        ++run.collected;
        if (!co_await batch.add("x")) co_return;
      }
      co_await batch.end("@@E@@");
    });
    f.table.immediate("@@ARReportSendingAccepted@@", [](const ConnRef& conn, const QByteArray& command) {
      // mid(27) drops the 27-character "@@ARReportSendingAccepted@@" token, so AckText holds the
      // acknowledged count.
      conn.state().AckText = command.mid(27);
      conn.state().AckStateAR = 1;
      conn.state().changed();
    });
  }
};

TEST_F(TurboPaceTest, AReportThatBuildsAheadCollectsTheNextMessageButSendsItAfterTheAcknowledgement) {
  struct Case {
    TurboBatch::Pace pace;
    int collectedUnanswered;  // while the first message awaits its acknowledgement
    int collectedAfterFirst;  // once it came
  } cases[] = {{TurboBatch::Pace::AwaitEach, 25, 50}, {TurboBatch::Pace::BuildAhead, 50, 60}};
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.pace));
    FamilyFixture f(h, ReportRules());
    Run run;
    serve(f, k.pace, run);
    FakeClient c = AdoptFake(f.service);
    c.control->queueWrites = false;
    c.control->arrive(RequestFrame("@@Turbo@@"));
    h.settle();
    EXPECT_EQ(run.collected, k.collectedUnanswered);
    EXPECT_EQ(c.control->writes.size(), 1);
    EXPECT_TRUE(c.connection->watchdogActive());
    c.control->arrive(RequestFrame("@@ARReportSendingAccepted@@25"));
    h.settle();
    EXPECT_EQ(run.collected, k.collectedAfterFirst);
    ASSERT_EQ(c.control->writes.size(), 2);
    // mid(5, 20) skips the 5-character "@@T@@" token and reads the padded count field, which is 50
    // for the second message.
    EXPECT_EQ(ReplyTextOf(c.control->writes[1]).mid(5, 20).trimmed(), "50");
    c.control->arrive(RequestFrame("@@ARReportSendingAccepted@@50"));
    h.settle();
    ASSERT_EQ(c.control->writes.size(), 3);
    EXPECT_TRUE(ReplyTextOf(c.control->writes[2]).startsWith("@@E@@"));
    f.service.closeAll();
    h.settle();
  }
}

TEST_F(TurboPaceTest, AClientLeavingWhileTheNextMessageIsBuiltGetsNothingMore) {
  FamilyFixture f(h, ReportRules());
  Run run;
  serve(f, TurboBatch::Pace::BuildAhead, run);
  FakeClient c = AdoptFake(f.service);
  c.control->queueWrites = false;
  c.control->arrive(RequestFrame("@@Turbo@@"));
  h.settle();
  // The peer closes while BuildAhead is collecting the next message. A later period writes
  // nothing, collection stays at 50 and the watchdog is stopped.
  c.control->peerClose();
  h.settle();
  h.advance(3701ms);
  EXPECT_EQ(c.control->writes.size(), 1);
  EXPECT_EQ(run.collected, 50);
  EXPECT_FALSE(c.connection->watchdogActive());
}

TEST_F(TurboPaceTest, AMessageTimedOutWhileStillQueuedIsNotSentAgainAndTheNextAcknowledgementSettlesIt) {
  for (const TurboBatch::Pace pace : {TurboBatch::Pace::AwaitEach, TurboBatch::Pace::BuildAhead}) {
    SCOPED_TRACE(static_cast<int>(pace));
    FamilyFixture f(h, ReportRules());
    Run run;
    serve(f, pace, run);
    FakeClient c = AdoptFake(f.service);
    c.control->arrive(RequestFrame("@@Turbo@@"));
    h.settle();
    h.advance(3701ms);
    // The first message's send completes only after its period has already passed.
    c.control->completeSend();
    h.advance(10 * 3701ms);
    // Ten more periods bring no resend and no watchdog; only the acknowledgement of 25 moves the
    // report on to the message counted 50.
    EXPECT_EQ(c.control->writes.size(), 1) << "waits for the client, without a watchdog";
    c.control->arrive(RequestFrame("@@ARReportSendingAccepted@@25"));
    h.settle();
    ASSERT_EQ(c.control->writes.size(), 2);
    EXPECT_EQ(ReplyTextOf(c.control->writes[1]).mid(5, 20).trimmed(), "50");
    f.service.closeAll();
    h.settle();
  }
}

// Streams over loopback.
class StreamLoopbackTest : public NetTest {
 protected:
  void SetUp() override {
    fixture = std::make_unique<StreamFixture>(
        h, StreamRules{AckField::Report, StreamRules::Delivered::CountIsAckNumber});
    trackOnly(fixture->service);
    // Port 0 lets the system choose a free port, which connect reads through port(); the ASSERT in
    // SetUp stops the test if listening fails.
    ASSERT_TRUE(fixture->service.listen(0, QHostAddress::LocalHost));
  }
  std::unique_ptr<test::WireClient> connect() { return h.client(fixture->service.port()); }

  std::unique_ptr<StreamFixture> fixture;
};

TEST_F(StreamLoopbackTest, UnacknowledgedRecordIsSentAgainAndAnAckMovesOn) {
  auto a = connect();
  a->send("@@GetAll-ARReportSummary@@2");
  EXPECT_EQ(a->nextReply(), Record(1));
  // No copy arrives before a period has passed.
  EXPECT_TRUE(a->expectSilence());
  h.advance(3701ms);
  EXPECT_EQ(a->nextReply(), Record(1));
  a->ack("@@ARReportSummary-Accepted@@", " 1");
  EXPECT_EQ(a->nextReply(), Record(2));
  a->ack("@@ARReportSummary-Accepted@@", " 2");
  EXPECT_EQ(a->nextReply(), kEnd);
  EXPECT_TRUE(h.pumpUntil([&] { return fixture->completed == 1; }));
}

TEST_F(StreamLoopbackTest, TwoClientsStreamAtOnceWithoutWaitingForEachOther) {
  constexpr int kRecords = 20;
  auto a = connect();
  auto b = connect();
  b->send("@@GetAll-ARReportSummary@@3");
  a->send("@@GetAll-ARReportSummary@@" + QByteArray::number(kRecords));
  EXPECT_EQ(b->nextReply(), Record(1));
  // B withholds its acknowledgement for 10 virtual seconds; A acknowledges every record at once.
  QList<QByteArray> seenByA;
  // A reads and acknowledges each of its 20 records while half a second passes each time. That
  // makes 10 s in all, while B's first record waits unanswered.
  for (int i = 1; i <= kRecords; ++i) {
    auto r = a->nextReply();
    ASSERT_TRUE(r) << i;
    seenByA << *r;
    a->ack("@@ARReportSummary-Accepted@@", " " + QByteArray::number(i));
    h.advance(500ms);  // well inside A's watchdog period; 10 s in all
  }
  EXPECT_EQ(a->nextReply(), kEnd);
  for (int i = 1; i <= kRecords; ++i) EXPECT_EQ(seenByA.value(i - 1), Record(i));
  EXPECT_TRUE(a->expectSilence());
  // B saw its first record again at each watchdog period, then resumes.
  EXPECT_EQ(b->nextReply(), Record(1));
  // 10000 ms holds two whole 3701 ms periods, so B has two resent copies of Record(1) waiting.
  EXPECT_EQ(b->nextReply(), Record(1));
  b->ack("@@ARReportSummary-Accepted@@", " 1");
  EXPECT_EQ(b->nextReply(), Record(2));
  b->ack("@@ARReportSummary-Accepted@@", " 2");
  EXPECT_EQ(b->nextReply(), Record(3));
  b->ack("@@ARReportSummary-Accepted@@", " 3");
  EXPECT_EQ(b->nextReply(), kEnd);
  EXPECT_TRUE(h.pumpUntil([&] { return fixture->completed == 2; }));
}

TEST_F(StreamLoopbackTest, ClientClosingMidStreamFreesTheSlotForAFreshGeneration) {
  auto a = connect();
  a->send("@@GetAll-ARReportSummary@@5");
  EXPECT_EQ(a->nextReply(), Record(1));
  // The single client occupies slot 1; its generation is kept to compare with the next connection
  // in that slot.
  const auto old = fixture->service.connection(1);
  ASSERT_TRUE(old);
  const quint64 oldGeneration = old->generation();
  a->close();
  // The slot is freed once the registry has no live operation: no clients are left, the watchdog
  // has stopped and the stream never completed.
  ASSERT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
  EXPECT_EQ(fixture->service.clientCount(), 0);
  EXPECT_FALSE(old->watchdogActive());
  EXPECT_EQ(fixture->completed, 0);

  auto b = connect();
  ASSERT_TRUE(h.pumpUntil([&] { return fixture->service.connection(1) != nullptr; }));
  const auto fresh = fixture->service.connection(1);
  // The new connection reuses slot 1 under a higher generation.
  EXPECT_GT(fresh->generation(), oldGeneration);
  const SlotState& s = fixture->service.slots().state(1);
  EXPECT_EQ(s.AckStateReport, 0);  // stream and acknowledgement fields start afresh
  EXPECT_EQ(s.SentCount, 0);
  // Three periods pass before b asks for anything, so any resend left from the old stream would
  // reach b here.
  h.advance(3701ms * 3);
  EXPECT_TRUE(b->expectSilence()) << "a frame of the old stream reached the new client";
  b->send("@@GetAll-ARReportSummary@@1");
  EXPECT_EQ(b->nextReply(), Record(1));
  b->ack("@@ARReportSummary-Accepted@@", " 1");
  EXPECT_EQ(b->nextReply(), kEnd);
  EXPECT_TRUE(h.pumpUntil([&] { return fixture->completed == 1; }));
}

// The production timer service with shortened periods: the record comes again on a real timer.
TEST(StreamRealTimerTest, RecordComesAgainOnTheQtTimer) {
  net::Scheduler scheduler;
  OperationRegistry registry;
  platform::QtTimerService timers;
  ServiceIdentity identity;
  identity.versionField = QByteArray(test::NetHarness::kVersion).leftJustified(20, ' ');
  identity.connectionPassword = test::NetHarness::kPassword;
  Counters counters;
  platform::ScriptedPrompter prompter;
  NetEnv env{scheduler, registry, timers, identity, counters, prompter, test::ShortNetTimings()};
  ListenerSet listeners;
  ReportDispatcher dispatcher(ReportTestRows(), identity, listeners);
  dispatcher.connectOperation("SendARReportSummary", [&env](ReportRequest r) -> QCoro::Task<> {
    StreamRules rules;
    // Both the first and later periods come from ShortNetTimings, so the real timer fires within
    // the test's wait.
    rules.period = rules.firstPeriod = env.timings.replyPeriod;
    ReportStream stream(r.conn, rules);
    co_await stream.record(Record(1));
    co_await stream.end(kEnd);
  });
  FamilyService service(env, ReportRules(), dispatcher);
  ASSERT_TRUE(service.listen(0, QHostAddress::LocalHost));
  test::WireClient client(test::NetHarness::kVersion, test::NetHarness::kPassword);
  ASSERT_TRUE(client.connectTo(service.port()));
  client.send("@@GetAll-ARReportSummary@@");
  EXPECT_EQ(client.nextReply(), Record(1));
  EXPECT_EQ(client.nextReply(), Record(1));
  client.ack("@@ARReportSummary-Accepted@@", " 1");
  // On a busy machine the timer may fire once more before the acknowledgement is read.
  std::optional<QByteArray> reply = client.nextReply();
  // Up to ten extra copies of Record(1) are accepted before the end text must appear.
  for (int again = 0; again < 10 && reply == Record(1); ++again) reply = client.nextReply();
  EXPECT_EQ(reply, kEnd);
  service.closeAll();
  // The test ends only after the registry holds no live operation.
  EXPECT_TRUE(test::PumpUntil([&] { return registry.live() == 0; }));
}

}  // namespace
}  // namespace si::net::testing
