/*
 * Tests the framing helpers and the Reassembler, which turns arrivals cut at any point in a byte
 * stream into message bodies. It then checks the same behaviour through a loopback FamilyService.
 * A frame is a ten-byte length field followed by the body. The unit tests cover encoding, parsing
 * the announced length, every possible cut of two frames, several frames in one arrival, and
 * recovery after an oversize announcement. In that case the reassembler discards input
 * ("skipping") until an arrival is by itself one whole frame. The loopback tests check that each
 * frame the service reads becomes exactly one request with one reply, in order.
 */
#include <gtest/gtest.h>

#include "net/frame.h"
#include "net/reassembler.h"
#include "net/send.h"
#include "net_fixture.h"

namespace si::net::testing {
namespace {

// Feeds the arrivals in order and collects every body that comes back, so results can be compared
// however the stream was cut.
std::vector<QByteArray> PushAll(Reassembler& r, const std::vector<QByteArray>& arrivals) {
  std::vector<QByteArray> out;
  for (const QByteArray& a : arrivals) {
    for (QByteArray& b : r.push(a)) out.push_back(std::move(b));
  }
  return out;
}

// The field is always ten bytes: a blank, the decimal length, then blank padding. For example, 57
// becomes " 57" plus seven blanks. An empty body still gets the full field, " 0" plus eight
// blanks.
TEST(FrameTest, LengthFieldIsBlankNumberBlanks) {
  EXPECT_EQ(LengthField(57), QByteArray(" 57       "));
  EXPECT_EQ(LengthField(5), QByteArray(" 5        "));
  EXPECT_EQ(FrameMessage("Wrong Version !"), QByteArray(" 15       Wrong Version !"));
  EXPECT_EQ(FrameMessage(""), QByteArray(" 0        "));
}

// The cases fix the parse. Blanks anywhere are skipped. Digits are read until a letter, so " 5x3"
// reads 5. A field with no digits reads 0. A sign, a decimal point, or any value above 1048576
// gives nullopt.
TEST(FrameTest, AnnouncedLengthReadsLikeTheBlankTolerantParse) {
  struct Case {
    const char* field;
    std::optional<qsizetype> n;
  } cases[] = {
      {" 57       ", 57},
      {"57        ", 57},
      {"   1 2    ", 12},  // blanks inside digits are skipped
      {" 5x3      ", 5},
      {"abcdefghij", 0},
      {"          ", 0},
      {" -5       ", std::nullopt},
      {" 2.5      ", std::nullopt},
      {" 1048577  ", std::nullopt},  // one byte over the cap
      {" 1048576  ", 1048576},
  };
  for (const Case& c : cases) EXPECT_EQ(AnnouncedLength(c.field), c.n) << c.field;
}

TEST(ReassemblerTest, EveryCutOfTwoFramesGivesBothBodiesInOrder) {
  const QByteArray stream = FrameMessage("first body") + FrameMessage("the second, longer body");
  // Every pair of cuts a <= b splits the stream into three arrivals, some of them empty. This
  // covers cuts inside both length fields and at every frame boundary.
  for (qsizetype a = 0; a <= stream.size(); ++a) {
    for (qsizetype b = a; b <= stream.size(); ++b) {
      Reassembler r;
      const auto bodies = PushAll(r, {stream.left(a), stream.mid(a, b - a), stream.mid(b)});
      ASSERT_EQ(bodies.size(), 2u) << a << "," << b;
      EXPECT_EQ(bodies[0], QByteArray("first body"));
      EXPECT_EQ(bodies[1], QByteArray("the second, longer body"));
      // Nothing may stay buffered once both frames are out; a leftover would be taken as the start
      // of the next frame.
      EXPECT_EQ(r.buffered(), 0);
    }
  }
}

TEST(ReassemblerTest, SeveralFramesInOneArrivalAndAPartialRest) {
  Reassembler r;
  const QByteArray third = FrameMessage("three");
  // Two whole frames, one with an empty body, plus the first four bytes of a third. Only the two
  // whole bodies come out, and the four partial bytes are held.
  auto bodies = r.push(FrameMessage("one") + FrameMessage("") + third.left(4));
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0], QByteArray("one"));
  EXPECT_EQ(bodies[1], QByteArray(""));
  EXPECT_EQ(r.buffered(), 4);
  // An empty arrival neither completes the held bytes nor discards them.
  EXPECT_TRUE(r.push("").empty());
  bodies = r.push(third.mid(4) + FrameMessage("four"));
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0], QByteArray("three"));
  EXPECT_EQ(bodies[1], QByteArray("four"));
}

// Ten bytes with no digits announce length 0, so they are taken as a whole frame with an empty
// body rather than counted as an error.
TEST(ReassemblerTest, TenNonNumericBytesAreAnEmptyBody) {
  Reassembler r;
  const auto bodies = r.push("@@@@@@@@@@");
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_TRUE(bodies[0].isEmpty());
}

TEST(ReassemblerTest, OversizeAnnouncementDropsTheBufferAndResyncsOnAWholeFrame) {
  Reassembler r;
  // 999999999 is over the 1048576 cap. The whole buffer is dropped, one protocol error is counted,
  // and skipping starts.
  EXPECT_TRUE(r.push(" 999999999" + QByteArray(100, 'x')).empty());
  EXPECT_EQ(r.buffered(), 0);
  EXPECT_TRUE(r.skipping());
  EXPECT_EQ(r.protocolErrors(), 1);
  // The rest of the confused stream, and a frame cut in two, are skipped.
  EXPECT_TRUE(r.push(QByteArray(4096, 'y')).empty());
  const QByteArray frame = FrameMessage("after");
  // Neither half of the split frame is by itself a whole frame, so both halves are discarded like
  // the rest.
  EXPECT_TRUE(r.push(frame.left(6)).empty());
  EXPECT_TRUE(r.push(frame.mid(6)).empty());
  EXPECT_EQ(r.buffered(), 0);
  // An arrival that is by itself one whole frame continues the stream.
  auto bodies = r.push(frame);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], QByteArray("after"));
  EXPECT_FALSE(r.skipping());
  // After resync, frames split across arrivals are joined again as usual.
  bodies = PushAll(r, {FrameMessage("next").left(3), FrameMessage("next").mid(3)});
  ASSERT_EQ(bodies.size(), 1u);
}

TEST(ReassemblerTest, OversizeAfterGoodFramesKeepsThoseFrames) {
  Reassembler r;
  // " 2000000  " is over the cap. The body "kept", completed earlier in the same arrival, is still
  // returned, and only the bytes from the bad field on are dropped.
  const auto bodies = r.push(FrameMessage("kept") + " 2000000  " + QByteArray(50, 'z'));
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], QByteArray("kept"));
  EXPECT_TRUE(r.skipping());
  EXPECT_EQ(r.buffered(), 0);
}

// Loopback: a report service whose "@@FindARInServer@@" row answers "ECHO" + the rest.
class ReassemblyLoopbackTest : public NetTest {
 protected:
  void SetUp() override {
    // The handler answers "ECHO" plus the request's receive buffer through acknowledgedSend with a
    // 3701ms reply policy. The test rows route "@@FindARInServer@@" to this operation.
    ASSERT_TRUE(dispatcher.connectOperation("SendCreditPosition", [](ReportRequest r) -> QCoro::Task<> {
      co_await acknowledgedSend(r.conn, "ECHO" + r.receiveBuffer.toLatin1(), ReplyPolicy(r.conn, 3701ms));
    }));
    track(service);
    ASSERT_TRUE(service.listen(0, QHostAddress::LocalHost));
    client = h.client(service.port());
    ASSERT_TRUE(client);
    // Lets the client observe how many bytes the service has read.
    client->setArrivalProbe([this] { return service.bytesRead(); });
  }

  ListenerSet listeners;
  ReportDispatcher dispatcher{ReportTestRows(), h.identity, listeners};
  FamilyService service{h.env, ReportRules(), dispatcher};
  std::unique_ptr<test::WireClient> client;
};

TEST_F(ReassemblyLoopbackTest, ARequestSplitAcrossWritesGetsOneReply) {
  const QByteArray frame = client->requestFrame("@@FindARInServer@@split");
  // The frame is written in pieces ending at offsets 3, 10 and 25, with a final one-byte piece, so
  // the length field itself is split across writes.
  client->sendRaw(frame, {3, 10, 25, frame.size() - 1});
  EXPECT_EQ(client->nextReply(), QByteArray("ECHOsplit"));
  EXPECT_TRUE(client->expectSilence());
  // Exactly one transaction is counted, so no piece was taken as a frame of its own.
  EXPECT_EQ(h.counters.receivedTransactions(), 1);
}

TEST_F(ReassemblyLoopbackTest, TwoRequestsInOneWriteGetTwoRepliesInOrder) {
  client->sendRaw(client->requestFrame("@@FindARInServer@@one") +
                  client->requestFrame("@@FindARInServer@@two"));
  EXPECT_EQ(client->nextReply(), QByteArray("ECHOone"));
  EXPECT_EQ(client->nextReply(), QByteArray("ECHOtwo"));
}

TEST_F(ReassemblyLoopbackTest, AnOversizeAnnouncementIsRefusedWithoutGrowingMemory) {
  client->sendRaw(" 999999999" + QByteArray(2000, 'x'));
  // The service has read 2010 bytes: the ten-byte field plus the 2000 bytes of payload. Waiting
  // for that count ensures every byte has reached the reassembler before the checks.
  ASSERT_TRUE(h.pumpUntil([&] { return service.bytesRead() == 2010; }));
  const auto connection = service.connection(1);
  ASSERT_TRUE(connection);
  // The 2000 bytes were discarded rather than held, so an oversize announcement does not grow the
  // buffer.
  EXPECT_EQ(connection->reassembler().buffered(), 0);
  EXPECT_EQ(connection->reassembler().protocolErrors(), 1);
  // Nothing answered, the connection stays, and a whole frame is served again.
  client->send("@@FindARInServer@@again");
  // The reply shows that skipping ended at this frame, without the connection being reset.
  EXPECT_EQ(client->nextReply(), QByteArray("ECHOagain"));
  EXPECT_TRUE(client->isConnected());
}

}  // namespace
}  // namespace si::net::testing
