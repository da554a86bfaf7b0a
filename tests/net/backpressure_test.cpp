#include <gtest/gtest.h>

#include <QTcpSocket>

#include <memory>
#include <vector>

#include "net/connection.h"
#include "net/frame.h"
#include "net/reassembler.h"
#include "net/send.h"
#include "net_fixture.h"
#include "support/event_pump.h"
#include "support/warning_log.h"

namespace si::net::testing {
namespace {

constexpr qsizetype kNoteSize = 10 * 1024;

// The frame of a request with the harness's VersionField and another password: refused.
QByteArray RefusedFrame(QByteArrayView command) {
  return FrameMessage(QByteArray(test::NetHarness::kVersion).leftJustified(20, ' ') +
                      QByteArray("not-it").leftJustified(20, ' ') + command.toByteArray());
}

// What a client expects back for the n-th request of a burst where every third is refused, every
// third waits for the client to take its reply, and every third leaves its reply queued.
enum class Kind { Refused, Wait, Note };
Kind KindOf(int n) {
  return static_cast<Kind>(n % 3);
}

QByteArray BurstFrame(int n, qsizetype padding = 0) {
  const QByteArray number = QByteArray::number(n) + ';' + QByteArray(padding, '.');
  switch (KindOf(n)) {
    case Kind::Refused:
      return RefusedFrame("@@Wait@@" + number);
    case Kind::Wait:
      return RequestFrame("@@Wait@@" + number);
    case Kind::Note:
      break;
  }
  return RequestFrame("@@Note@@" + number);
}

// The body of the reply to the n-th request (refusals have no VersionField).
QByteArray ExpectedBody(int n) {
  const QByteArray version = QByteArray(test::NetHarness::kVersion).leftJustified(20, ' ');
  switch (KindOf(n)) {
    case Kind::Refused:
      return "Invalid Password !";
    case Kind::Wait:
      return version + "W" + QByteArray::number(n);
    case Kind::Note:
      break;
  }
  return version + "N" + QByteArray::number(n) + QByteArray(kNoteSize, '+');
}

QByteArray BodyOf(const QByteArray& frame) {
  return frame.mid(kLengthFieldWidth);
}

class BackpressureTest : public NetTest {
 protected:
  BackpressureTest() {
    track(family.service);
    // A reply the client must take before the request ends.
    family.table.request("@@Wait@@", [](ConnRef c, QByteArray command) -> QCoro::Task<> {
      co_await sendOnce(c, "W" + NumberIn(command));
    });
    // A reply left queued when the request ends, as one whose watchdog ended its wait.
    family.table.request("@@Note@@", [](ConnRef c, QByteArray command) -> QCoro::Task<> {
      Connection& connection = c.connection();
      const QByteArray text = "N" + NumberIn(command) + QByteArray(kNoteSize, '+');
      connection.sendFrame(FrameMessage(connection.env().identity.versionField + text), false);
      co_return;
    });
  }

  static QByteArray NumberIn(const QByteArray& command) { return command.mid(8, command.indexOf(';') - 8); }

  const NetTimings& timings() const { return h.env.timings; }
  // A reply frame of the largest kind: what a request already running may add past the byte bound.
  qint64 largestReply() const { return FrameMessage(ExpectedBody(2)).size(); }

  FamilyFixture family{h, TransactionRules()};
};

TEST_F(BackpressureTest, AtTheRequestBoundReadingStopsAndEveryFrameIsAnsweredInOrderOnceTheClientReads) {
  FakeClient a = AdoptFake(family.service);
  QByteArray burst;
  const int frames = 3 * (timings().maxQueuedRequests + 5);
  for (int n = 0; n < frames; n += 3) burst += BurstFrame(n) + BurstFrame(n + 1);  // refused and waiting
  a.control->arrive(burst);
  h.settle();
  const Connection& c = *a.connection;
  EXPECT_TRUE(c.readingHeld());
  EXPECT_TRUE(a.control->readingPaused);
  EXPECT_EQ(c.queuedRequests(), timings().maxQueuedRequests);
  EXPECT_EQ(a.control->writes.size(), 1);  // the running request's reply, not yet taken

  // More arrives while reading is held: the kernel keeps it.
  QByteArray later;
  for (int n = frames; n < frames + 30; n += 3) later += BurstFrame(n) + BurstFrame(n + 1);
  a.control->arrive(later);
  EXPECT_EQ(a.control->held.size(), later.size());

  // The client takes each reply as it comes.
  std::vector<int> sent;
  for (int n = 0; n < frames + 30; n += 3) sent.insert(sent.end(), {n, n + 1});
  for (int guard = 0; a.control->writes.size() < static_cast<qsizetype>(sent.size()) && guard < 1000;
       ++guard) {
    a.control->completeSend();
    h.settle();
  }
  ASSERT_EQ(a.control->writes.size(), static_cast<qsizetype>(sent.size()));
  for (size_t i = 0; i < sent.size(); ++i)
    EXPECT_EQ(BodyOf(a.control->writes[i]), ExpectedBody(sent[i])) << i;
  EXPECT_FALSE(c.readingHeld());
  EXPECT_FALSE(a.control->readingPaused);
  EXPECT_EQ(c.load().mostQueuedRequests, timings().maxQueuedRequests);
  EXPECT_GE(c.load().holds, 1);
}

TEST_F(BackpressureTest, AtTheReplyByteBoundReadingStopsUntilTheClientTakesTheBytes) {
  FakeClient a = AdoptFake(family.service);
  QByteArray burst;
  std::vector<int> sent;
  for (int n = 2; sent.size() < 100; n += 3) {  // replies left queued
    burst += BurstFrame(n);
    sent.push_back(n);
  }
  a.control->arrive(burst);
  h.settle();
  const Connection& c = *a.connection;
  EXPECT_TRUE(c.readingHeld());
  EXPECT_GE(c.unreadReplyBytes(), timings().maxUnreadReplyBytes);
  EXPECT_LE(c.queuedRequests(), timings().maxQueuedRequests);
  const auto heldAfter = a.control->writes.size();
  EXPECT_LT(heldAfter, 100);

  // Part of the bytes leave, but not enough: still held.
  a.control->progress(timings().maxUnreadReplyBytes + 1);
  h.settle();
  EXPECT_TRUE(c.readingHeld());
  EXPECT_EQ(a.control->writes.size(), heldAfter);

  for (int guard = 0; a.control->writes.size() < 100 && guard < 100; ++guard) {
    a.control->completeSend();
    h.settle();
  }
  ASSERT_EQ(a.control->writes.size(), 100);
  for (size_t i = 0; i < sent.size(); ++i)
    EXPECT_EQ(BodyOf(a.control->writes[i]), ExpectedBody(sent[i])) << i;
  EXPECT_LE(c.load().mostUnreadReplyBytes, timings().maxUnreadReplyBytes + largestReply());
}

TEST_F(BackpressureTest, QueuedRequestsCountTheirBytesWithTheHeldFramesAgainstOneBound) {
  FakeClient a = AdoptFake(family.service);
  const qsizetype padding = 100 * 1024;
  const qsizetype frameSize = BurstFrame(1, padding).size();
  std::vector<int> sent;
  for (int n = 1; sent.size() < 12; n += 3) {  // requests that wait for the client to take their reply
    a.control->arrive(BurstFrame(n, padding));
    h.settle();
    sent.push_back(n);
  }
  const Connection& c = *a.connection;
  EXPECT_TRUE(c.readingHeld());
  EXPECT_TRUE(a.control->readingPaused);
  EXPECT_FALSE(a.control->held.isEmpty()) << "the kernel keeps what was not read";
  // Reading stopped at the byte bound, far below the count bound.
  EXPECT_EQ(c.queuedRequests(), timings().maxHeldRequestBytes / frameSize + 1);
  EXPECT_LE(c.load().mostWaitingBytes, timings().maxHeldRequestBytes + frameSize);

  for (int guard = 0; a.control->writes.size() < static_cast<qsizetype>(sent.size()) && guard < 100; ++guard) {
    a.control->completeSend();
    h.settle();
  }
  ASSERT_EQ(a.control->writes.size(), static_cast<qsizetype>(sent.size()));
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(BodyOf(a.control->writes[i]), ExpectedBody(sent[i])) << i;
  EXPECT_FALSE(c.readingHeld());
}

TEST_F(BackpressureTest, AConnectionHeldAtItsBoundWithoutProgressEndsAfterTheStallLimit) {
  FakeClient a = AdoptFake(family.service);
  QByteArray burst;
  for (int n = 2; n < 300; n += 3) burst += BurstFrame(n);
  a.control->arrive(burst);
  h.settle();
  ASSERT_TRUE(a.connection->readingHeld());
  ASSERT_EQ(a.connection->pendingWaits(), 0);  // only the hold is bounded here

  h.advance(timings().stallLimit / 2);
  a.control->progress(a.control->queued - 100);  // a few bytes taken: progress, still held
  h.settle();
  ASSERT_TRUE(a.connection->readingHeld());
  h.advance(timings().stallLimit / 2 + 1ms);
  EXPECT_FALSE(a.control->closed);
  h.advance(timings().stallLimit / 2);
  EXPECT_TRUE(a.control->closed);
  EXPECT_EQ(family.service.clientCount(), 0);
}

TEST_F(BackpressureTest, RefusalsAreLoggedOncePerKindAndCountedAtTheEndWithWhatWasNotAnswered) {
  test::WarningLog log;
  FakeClient a = AdoptFake(family.service);
  QByteArray burst;
  for (int i = 0; i < 40; ++i) burst += RefusedFrame("@@Wait@@1;");
  for (int i = 0; i < 3; ++i)
    burst += FrameMessage(QByteArray("OTHER").leftJustified(40, ' ') + "@@Wait@@1;");
  a.control->arrive(burst);
  h.settle();
  // Refusals are answered as the client takes them; the rest wait.
  for (int i = 0; i < 20; ++i) {
    a.control->completeSend();
    h.settle();
  }
  ASSERT_EQ(a.control->writes.size(), 21);
  a.control->peerClose();
  h.settle();

  const auto count = [&](const QString& part) {
    return std::count_if(log.lines().begin(), log.lines().end(),
                         [&](const QString& line) { return line.contains(part); });
  };
  for (const QString& kind : {QStringLiteral("Invalid Password !"), QStringLiteral("Wrong Version !")}) {
    EXPECT_EQ(count(QStringLiteral("request refused with ") + kind), 1)
        << log.lines().join('\n').toStdString();
  }
  const QString slot = QStringLiteral("transaction slot %1 (fake):").arg(a.slot());
  EXPECT_TRUE(log.holds({slot, QStringLiteral("requests refused with Invalid Password !: 40")}))
      << log.lines().join('\n').toStdString();
  EXPECT_TRUE(log.holds({slot, QStringLiteral("requests refused with Wrong Version !: 3")}));
  // 21 were sent (the last still running); the others were never sent.
  EXPECT_TRUE(log.holds({slot, QStringLiteral("22 requests not answered at the end")}));
}

// A loopback client that writes without reading: its socket keeps what the kernel will not take.
class SilentWriter {
 public:
  SilentWriter() {
    socket_.setReadBufferSize(1);
    QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] { take(); });
  }
  bool connectTo(quint16 port) {
    socket_.connectToHost(QHostAddress::LocalHost, port);
    return test::PumpUntil([&] { return socket_.state() == QAbstractSocket::ConnectedState; });
  }
  QString localEnd() const { return QStringLiteral("127.0.0.1:%1").arg(socket_.localPort()); }
  void write(const QByteArray& bytes) { socket_.write(bytes); }
  qint64 unsent() const { return socket_.bytesToWrite(); }
  void startReading() {
    reading_ = true;
    socket_.setReadBufferSize(0);
    take();
  }
  void leave() { socket_.abort(); }
  const std::vector<QByteArray>& replies() const { return replies_; }

 private:
  void take() {
    if (!reading_) return;
    for (QByteArray& body : reader_.push(socket_.readAll())) replies_.push_back(std::move(body));
  }
  QTcpSocket socket_;
  Reassembler reader_;
  bool reading_ = false;
  std::vector<QByteArray> replies_;
};

class BackpressureLoopbackTest : public BackpressureTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(family.service.listen(0, QHostAddress::LocalHost));
    ASSERT_TRUE(writer.connectTo(family.service.port()));
    other = h.client(family.service.port());
    ASSERT_TRUE(other);
    ASSERT_TRUE(h.pumpUntil([&] { return family.service.clientCount() == 2; }));
    for (qint16 slot : {1, 2}) {
      if (auto c = family.service.connection(slot); c && c->peer() == writer.localEnd()) held = c;
    }
    ASSERT_TRUE(held);
  }

  // Frames of every kind, 8 KiB each, bytes in all; their numbers go to sent.
  QByteArray burst(qsizetype bytes) {
    QByteArray all;
    for (int n = 0; all.size() < bytes; ++n) {
      all += BurstFrame(n, 8 * 1024);
      sent.push_back(n);
    }
    return all;
  }

  void expectOtherServed(int n) {
    other->send("@@Wait@@" + QByteArray::number(n) + ";");
    EXPECT_EQ(other->nextReply(), "W" + QByteArray::number(n));
  }

  void expectWithinBounds() const {
    EXPECT_LE(held->load().mostQueuedRequests, timings().maxQueuedRequests);
    EXPECT_LE(held->load().mostUnreadReplyBytes, timings().maxUnreadReplyBytes + largestReply());
  }

  SilentWriter writer;
  std::unique_ptr<test::WireClient> other;
  std::shared_ptr<Connection> held;
  std::vector<int> sent;
};

TEST_F(BackpressureLoopbackTest,
       AWriterThatDoesNotReadIsHeldBackWithinTheBoundsAndAnsweredInOrderOnceItReads) {
  writer.write(burst(50 * 1024 * 1024));
  ASSERT_TRUE(h.pumpUntil([&] { return held->readingHeld(); }, 60s));
  for (int i = 0; i < 3; ++i) expectOtherServed(i);
  EXPECT_TRUE(held->readingHeld());
  EXPECT_GT(writer.unsent(), 0);  // the kernel's window holds the writer back
  expectWithinBounds();

  writer.startReading();
  ASSERT_TRUE(h.pumpUntil([&] { return writer.replies().size() >= sent.size(); }, 300s))
      << writer.replies().size() << " of " << sent.size();
  EXPECT_EQ(writer.replies().size(), sent.size());
  int wrong = 0;
  for (size_t i = 0; i < sent.size(); ++i) wrong += writer.replies()[i] != ExpectedBody(sent[i]) ? 1 : 0;
  EXPECT_EQ(wrong, 0) << "replies out of order or wrong";
  EXPECT_EQ(writer.unsent(), 0);
  expectWithinBounds();
  EXPECT_GE(held->load().holds, 1);
  expectOtherServed(99);
}

TEST_F(BackpressureLoopbackTest, AWriterThatLeavesWhileHeldBackIsClosedAndTheOtherServed) {
  writer.write(burst(16 * 1024 * 1024));
  ASSERT_TRUE(h.pumpUntil([&] { return held->readingHeld(); }, 60s));
  writer.leave();
  EXPECT_TRUE(h.pumpUntil([&] { return family.service.clientCount() == 1; }));
  EXPECT_TRUE(held->ended());
  expectWithinBounds();
  expectOtherServed(1);
}

}  // namespace
}  // namespace si::net::testing
