/*
 * Tests that bytes held in unfinished frames stay within a shared budget while other clients are
 * still served. The fixture sets the budget to four largest bodies and registers "@@Do@@", which
 * records each command. heldByLive sums every live connection's reassembler buffer, and the tests
 * compare that with the shared total in h.env.unfinished. A client that has not yet sent a valid
 * frame may hold only the first-frame allowance; once a first frame passes version and password,
 * it may reach the largest body.
 */
#include <gtest/gtest.h>

#include <vector>

#include "net/connection.h"
#include "net/frame.h"
#include "net/send.h"
#include "net_fixture.h"
#include "support/warning_log.h"

namespace si::net::testing {
namespace {

constexpr qsizetype kChunk = 64 * 1024;  // what a socket hands over at a time

// The start of a frame announcing the largest body, and size bytes of it in all.
QByteArray UnfinishedFrame(qsizetype size) {
  // The length field announces the largest body. size includes the field itself, so even size
  // equal to kMaxInboundBody leaves the body short and the frame never completes.
  QByteArray bytes = LengthField(kMaxInboundBody);
  bytes += QByteArray(size - bytes.size(), 'x');
  return bytes;
}

class UnfinishedFramesTest : public NetTest {
 protected:
  UnfinishedFramesTest() {
    track(family.service);
    // The budget is set before any client is adopted, so every connection works under four largest
    // bodies.
    h.env.limits.unfinishedFrameBudget = 4 * kMaxInboundBody;
    family.table.request("@@Do@@", [this](ConnRef, QByteArray command) -> QCoro::Task<> {
      served << command;
      co_return;
    });
  }

  // Bytes held in unfinished frames by the family's live connections, as each reassembler holds them.
  qint64 heldByLive() const {
    qint64 held = 0;
    // heldByLive checks slots 1 to 64 and skips those with no connection.
    for (qint16 slot = 1; slot <= 64; ++slot) {
      if (auto c = family.service.connection(slot)) held += c->reassembler().buffered();
    }
    return held;
  }

  const ConnectionLimits& limits() const { return h.env.limits; }

  FamilyFixture family{h, ReportRules()};
  QList<QByteArray> served;
};

TEST_F(UnfinishedFramesTest, ManyClientsHoldingUnfinishedFramesStayWithinTheBudgetWhileAnotherIsServed) {
  test::WarningLog log;
  FakeClient good = AdoptFake(family.service);
  std::vector<FakeClient> holders;
  for (int i = 0; i < 12; ++i) {
    holders.push_back(AdoptFake(family.service));
    holders.back().control->arrive(RequestFrame("@@Do@@hello"));  // a valid frame first: no allowance
  }
  const QByteArray frame = UnfinishedFrame(kMaxInboundBody);
  int round = 0;
  // The frame goes out in 64 KiB chunks taken in turn by each holder, and the held bytes are
  // checked against the budget after every arrival.
  for (qsizetype at = 0; at < frame.size(); at += kChunk, ++round) {
    for (FakeClient& c : holders) {
      if (!c.control->closed) c.control->arrive(frame.mid(at, kChunk));
      ASSERT_LE(heldByLive(), limits().unfinishedFrameBudget) << "round " << round;
    }
    // The well-behaved client sends its request in two parts, around the others' arrivals.
    const QByteArray request = RequestFrame("@@Do@@" + QByteArray::number(round));
    // The request is split at byte 15, so the well-behaved client also holds an unfinished frame
    // each round.
    good.control->arrive(request.left(15));
    h.settle();
    good.control->arrive(request.mid(15));
    h.settle();
  }
  EXPECT_FALSE(good.control->closed);
  // served holds the 12 "hello" commands plus one command from the good client per round.
  ASSERT_EQ(served.size(), holders.size() + round);
  EXPECT_EQ(served.last(), "@@Do@@" + QByteArray::number(round - 1));
  const auto open = std::count_if(holders.begin(), holders.end(), [](const FakeClient& c) {
    return !c.control->closed;
  });
  // At least three holders stay open, and never more than the budget can hold at a full body each,
  // which is four.
  EXPECT_GE(open, 3);
  EXPECT_LE(open * kMaxInboundBody, limits().unfinishedFrameBudget);
  EXPECT_EQ(h.env.unfinished->total(), heldByLive());
  // Crossing the budget is logged exactly once, not once per refused chunk.
  EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                          [](const QString& line) { return line.contains("unfinished frames"); }),
            1)
      << log.lines().join('\n').toStdString();

  // The rest is freed with the connections.
  for (FakeClient& c : holders) c.control->peerClose();
  // Closing the holders releases their bytes, bringing the shared total back to 0.
  EXPECT_EQ(h.env.unfinished->total(), 0);
}

TEST_F(UnfinishedFramesTest, BeforeItsFirstValidFrameAClientMayHoldOnlyTheAllowance) {
  struct Case {
    const char* what;
    QByteArray first;  // sent whole before the unfinished frame
    qsizetype unfinished;
    bool closed;
  } cases[] = {
      {"nothing sent, within the allowance", {}, limits().firstFrameAllowance / 2, false},
      {"nothing sent, past the allowance", {}, limits().firstFrameAllowance + 1, true},
      {"a refused frame, past the allowance",
       FrameMessage(QByteArray(test::NetHarness::kVersion).leftJustified(40, ' ') + "@@Do@@x"),
       limits().firstFrameAllowance + 1, true},
      {"a valid frame, past the allowance", RequestFrame("@@Do@@x"), 4 * limits().firstFrameAllowance, false},
  };
  for (const Case& c : cases) {
    FakeClient client = AdoptFake(family.service);
    if (!c.first.isEmpty()) client.control->arrive(c.first);
    const QByteArray frame = UnfinishedFrame(c.unfinished);
    // The unfinished frame arrives in 1 KiB pieces, so the connection closes at the first piece
    // that passes the allowance.
    for (qsizetype at = 0; at < frame.size(); at += 1024) client.control->arrive(frame.mid(at, 1024));
    h.settle();
    EXPECT_EQ(client.control->closed, c.closed) << c.what;
    // The client is closed after each case so that its held bytes do not carry into the next one.
    client.control->peerClose();
  }
  EXPECT_EQ(h.env.unfinished->total(), 0);
}

TEST_F(UnfinishedFramesTest, AFirstFrameWhoseVersionAndPasswordPassMayBeAsLargeAsAnyFrame) {
  // A frame of the largest body, its command padded to fill it.
  const auto largest = [](QByteArrayView version, QByteArrayView password) {
    const QByteArray leading = QByteArray(version.data(), version.size()).leftJustified(20, ' ') +
                               QByteArray(password.data(), password.size()).leftJustified(20, ' ') +
                               "@@Do@@large";
    return FrameMessage(leading + QByteArray(kMaxInboundBody - leading.size(), '.'));
  };
  const QByteArray valid = largest(test::NetHarness::kVersion, test::NetHarness::kPassword);
  struct Case {
    const char* what;
    QByteArray frame;
    bool answered;
  } cases[] = {
      {"version and password pass", valid, true},
      {"another password", largest(test::NetHarness::kVersion, "not-it"), false},
      {"another version", largest("OTHER 9.9", test::NetHarness::kPassword), false},
  };
  // Each of the three family rules gets the same cases, each with its own fixture and a "@@Do@@"
  // handler that records the command's first 11 characters.
  for (FamilyRules (*rules)() : {&ReportRules, &InvoiceRules, &TransactionRules}) {
    FamilyFixture other{h, rules()};
    other.table.request("@@Do@@", [this](ConnRef, QByteArray command) -> QCoro::Task<> {
      served << command.left(11);
      co_return;
    });
    for (const Case& c : cases) {
      SCOPED_TRACE(other.service.rules().name.toStdString() + ": " + c.what);
      served.clear();
      FakeClient client = AdoptFake(other.service);
      qsizetype at = 0;
      // Feeding stops at the first arrival that closes the connection, so at shows where the frame
      // was cut.
      for (; at < c.frame.size() && !client.control->closed; at += 1024)
        client.control->arrive(c.frame.mid(at, 1024));
      client.control->arrive(RequestFrame("@@Do@@next"));
      h.settle();
      EXPECT_EQ(client.control->closed, !c.answered);
      if (c.answered) {
        EXPECT_EQ(served, (QList<QByteArray>{"@@Do@@large", "@@Do@@next"}));
      } else {
        EXPECT_TRUE(served.isEmpty());
        // Cut at the allowance: the first arrival past it closed the connection.
        EXPECT_EQ(at, (limits().firstFrameAllowance / 1024 + 1) * 1024);
      }
      client.control->peerClose();
    }
    other.service.closeAll();
    h.settle();
  }
  EXPECT_EQ(h.env.unfinished->total(), 0);
}

}  // namespace
}  // namespace si::net::testing
