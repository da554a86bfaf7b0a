#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/connection.h"
#include "net/frame.h"
#include "net/report_stream.h"
#include "net_fixture.h"

namespace si::net::testing {
namespace {

QByteArray Record(int i) {
  return "@@ARReportSummary@@" + QByteArray::number(i).leftJustified(20, ' ');
}
const QByteArray kEnd = "@@EOF-ARReportSummary@@";

QByteArray Ack(int i) {
  return RequestFrame("@@ARReportSummary-Accepted@@ " + QByteArray::number(i));
}

// The report socket's own dispatcher: "@@GetAll-ARReportSummary@@n" streams n records acknowledged
// by "@@ARReportSummary-Accepted@@"; "@@FindARInServer@@x" answers "Px" at once.
class ImmediateRowsTest : public NetTest {
 protected:
  ImmediateRowsTest() {
    track(service);
    listeners.setReport(&service);
    dispatcher.connectOperation("SendARReportSummary", [](ReportRequest r) -> QCoro::Task<> {
      ReportStream stream(r.conn, {});
      for (int i = 1; i <= r.argument.toInt(); ++i) {
        if (!co_await stream.record(Record(i))) co_return;
      }
      co_await stream.end(kEnd);
    });
    dispatcher.connectOperation("SendCreditPosition", [](ReportRequest r) -> QCoro::Task<> {
      Connection& c = r.conn.connection();
      c.sendFrame(FrameMessage(c.env().identity.versionField + "P" + r.receiveBuffer.toLatin1()), false);
      co_return;
    });
  }

  // A client whose sends leave at once: its acknowledgements drive the stream.
  FakeClient streaming(int records) {
    FakeClient c = AdoptFake(service);
    c.control->queueWrites = false;
    c.control->arrive(RequestFrame("@@GetAll-ARReportSummary@@" + QByteArray::number(records)));
    h.settle();
    return c;
  }

  // The reply texts written, as strings so that a failure shows them readably.
  static std::vector<std::string> Texts(const FakeClient& c) {
    std::vector<std::string> out;
    for (const QByteArray& w : c.control->writes) out.push_back(ReplyTextOf(w).toStdString());
    return out;
  }
  static std::vector<std::string> Strings(const QList<QByteArray>& texts) {
    std::vector<std::string> out;
    for (const QByteArray& t : texts) out.push_back(t.toStdString());
    return out;
  }

  const NetTimings& timings() const { return h.env.timings; }

  ListenerSet listeners;
  ReportDispatcher dispatcher{ReportTestRows(), h.identity, listeners};
  FamilyService service{h.env, ReportRules(), dispatcher};
};

TEST_F(ImmediateRowsTest, AnAcknowledgementBehindAFullRequestQueueEndsTheStreamThenTheQueueIsAnsweredInOrder) {
  FakeClient c = streaming(1);
  QList<QByteArray> expected{Record(1)};
  QList<QByteArray> positions;
  for (int n = 1; n <= timings().maxQueuedRequests; ++n) {
    c.control->arrive(RequestFrame("@@FindARInServer@@" + QByteArray::number(n)));
    positions << "P" + QByteArray::number(n);
  }
  h.settle();
  ASSERT_EQ(c.connection->queuedRequests(), timings().maxQueuedRequests);

  c.control->arrive(Ack(1));
  h.settle();
  EXPECT_FALSE(c.control->readingPaused);
  h.advance(timings().replyPeriod);  // the end step's wait ends with its watchdog
  h.settle();
  expected << kEnd << positions;
  EXPECT_EQ(Texts(c), Strings(expected));
  EXPECT_TRUE(c.connection->live());
  EXPECT_EQ(c.connection->queuedRequests(), 0);
}

TEST_F(ImmediateRowsTest, AStreamRunningWhileRequestsAreHeldForABackupReadsItsAcknowledgements) {
  FakeClient c = streaming(2);
  listeners.CloseAllConnectionAndFilesExceptMaster();
  c.control->arrive(Ack(1) + RequestFrame("@@FindARInServer@@held"));
  h.settle();
  c.control->arrive(Ack(2));
  h.settle();
  h.advance(timings().replyPeriod);
  EXPECT_EQ(Texts(c), Strings({Record(1), Record(2), kEnd}));
  EXPECT_FALSE(c.control->readingPaused);

  listeners.OpenAllConnections();
  h.settle();
  EXPECT_EQ(Texts(c), Strings({Record(1), Record(2), kEnd, "Pheld"}));
}

TEST_F(ImmediateRowsTest, WhileRequestsAreHeldOnlyAcknowledgementsAreTakenAndHeldFramesStopReadingAtTheBound) {
  FakeClient c = AdoptFake(service);
  listeners.CloseAllConnectionAndFilesExceptMaster();
  // Acknowledgements alone are answered by nothing: however many, nothing is kept.
  QByteArray acks;
  for (int i = 0; i < 5000; ++i) acks += Ack(i);
  c.control->arrive(acks);
  h.settle();
  EXPECT_FALSE(c.control->readingPaused);
  EXPECT_EQ(c.connection->load().mostHeldFrames, 0);

  // Requests wait, the acknowledgements among them are taken; reading stops once the requests reach
  // the count bound.
  for (int n = 0; n < 2 * timings().maxQueuedRequests; ++n) {
    c.control->arrive(RequestFrame("@@FindARInServer@@" + QByteArray::number(n)));
    c.control->arrive(Ack(n));
  }
  h.settle();
  EXPECT_TRUE(c.control->readingPaused);
  EXPECT_EQ(c.connection->load().mostHeldFrames, timings().maxQueuedRequests);

  // Past the byte bound, fewer large requests stop reading too.
  FakeClient d = AdoptFake(service);
  const QByteArray large = RequestFrame("@@FindARInServer@@" + QByteArray(32 * 1024, 'x'));
  for (int i = 0; i * large.size() < 2 * timings().maxHeldRequestBytes; ++i) d.control->arrive(large);
  h.settle();
  EXPECT_TRUE(d.control->readingPaused);
  EXPECT_LT(d.connection->load().mostHeldFrames, timings().maxQueuedRequests);
  EXPECT_LE(d.connection->load().mostHeldFrameBytes, timings().maxHeldRequestBytes + large.size());

  listeners.OpenAllConnections();
  h.settle();
  EXPECT_FALSE(c.control->readingPaused);
  // The large requests count against the byte bound while they wait in the queue too: reading goes on
  // as the client takes their replies.
  for (int guard = 0; d.control->readingPaused && guard < 100; ++guard) {
    d.control->completeSend();
    h.settle();
  }
  EXPECT_FALSE(d.control->readingPaused);
}

}  // namespace
}  // namespace si::net::testing
