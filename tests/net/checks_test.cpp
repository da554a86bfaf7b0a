/*
 * Tests the request checks that read a body as a 20-byte version field, a 20-byte password field
 * and the command. The table test calls CheckRequest directly. It covers case and blank handling,
 * short and empty bodies, and a peer's own refusal text, under both EmptyBody modes. The loopback
 * tests serve report rows on a real socket. They show refusals coming back as bare frames with the
 * connection left open, unknown commands getting no reply, and a peer's refusal closing the
 * connection. The received counter wraps to zero after 999999999.
 */
#include <gtest/gtest.h>

#include "net/frame.h"
#include "net/request_checks.h"
#include "net/send.h"
#include "net_fixture.h"

namespace si::net::testing {
namespace {

using Kind = CheckResult::Kind;

QByteArray Body(QByteArray version, QByteArray password, QByteArray command) {
  // Truncation on: each field is cut or padded to exactly 20 bytes, so the command always starts
  // at byte 40.
  return version.leftJustified(20, ' ', true) + password.leftJustified(20, ' ', true) + command;
}

TEST(RequestChecksTest, Table) {
  const QByteArray ours = QByteArray("SISERVER 1.0.0").leftJustified(20, ' ');
  const RequestIdentity id{ours, "Pass-5x"};
  struct Case {
    const char* what;
    QByteArray body;
    EmptyBody empty;
    // Cases show the version matched ignoring case and leading blanks, and the password with
    // blanks trimmed but case kept. A short body with a matching version is an invalid password.
    // An empty body is a wrong version when refused, or ignored when silent. A peer's refusal text
    // is recognised in both modes.
    Kind kind;
    QByteArray command;
  } cases[] = {
      {"exact", Body("SISERVER 1.0.0", "Pass-5x", "@@Cmd@@"), EmptyBody::Refused, Kind::Command, "@@Cmd@@"},
      {"version in other case and blanks", Body("  sisERVER 1.0.0", "Pass-5x", "x"), EmptyBody::Refused,
       Kind::Command, "x"},
      {"password surrounded by blanks", Body("SISERVER 1.0.0", "  Pass-5x", "x"), EmptyBody::Refused,
       Kind::Command, "x"},
      {"no command", Body("SISERVER 1.0.0", "Pass-5x", ""), EmptyBody::Refused, Kind::Command, ""},
      {"other version", Body("SISERVER 0.9.0", "Pass-5x", "x"), EmptyBody::Refused, Kind::WrongVersion, {}},
      {"password in other case",
       Body("SISERVER 1.0.0", "PASS-5X", "x"),
       EmptyBody::Refused,
       Kind::InvalidPassword,
       {}},
      {"short body", "SISERVER 1.0.0", EmptyBody::Refused, Kind::InvalidPassword, {}},
      {"empty body", "", EmptyBody::Refused, Kind::WrongVersion, {}},
      {"empty body on the invoice socket", "", EmptyBody::Silent, Kind::Ignored, {}},
      {"peer's refusal", "Wrong Version !", EmptyBody::Refused, Kind::PeerRejection, {}},
      {"peer's refusal on the invoice socket", "Wrong Version !", EmptyBody::Silent, Kind::PeerRejection, {}},
  };
  for (const Case& c : cases) {
    const CheckResult r = CheckRequest(c.body, id, c.empty);
    EXPECT_EQ(r.kind, c.kind) << c.what;
    // Refusals carry an empty command.
    EXPECT_EQ(r.command, c.command) << c.what;
  }
}

class ChecksLoopbackTest : public NetTest {
 protected:
  void SetUp() override {
    // The FindARInServer requests below are answered through this operation with "OK".
    ASSERT_TRUE(dispatcher.connectOperation("SendCreditPosition", [](ReportRequest r) -> QCoro::Task<> {
      co_await acknowledgedSend(r.conn, "OK", ReplyPolicy(r.conn, 3701ms));
    }));
    track(service);
    ASSERT_TRUE(service.listen(0, QHostAddress::LocalHost));
    client = h.client(service.port());
    ASSERT_TRUE(client);
  }

  ListenerSet listeners;
  ReportDispatcher dispatcher{ReportTestRows(), h.identity, listeners};
  FamilyService service{h.env, ReportRules(), dispatcher};
  std::unique_ptr<test::WireClient> client;
};

TEST_F(ChecksLoopbackTest, RefusalsAreExactFramesAndTheConnectionStaysOpen) {
  // Wrong version, then password in the wrong case, then a lower-case version that still passes;
  // replies come back in that order.
  client->sendBody(Body("SISERVER 2.0", "Pass-5x", "@@FindARInServer@@"));
  client->sendBody(Body("siserver 1.0.0", "pass-5x", "@@FindARInServer@@"));
  client->sendBody(Body("siserver 1.0.0", "Pass-5x", "@@FindARInServer@@"));
  EXPECT_EQ(client->nextFrame(), QByteArray("Wrong Version !"));
  EXPECT_EQ(client->nextFrame(), QByteArray("Invalid Password !"));
  EXPECT_EQ(client->nextReply(), QByteArray("OK"));
  // The prefix holds the body's length padded to the field width: 15 for "Wrong Version !", 18 for
  // "Invalid Password !".
  EXPECT_EQ(FrameMessage("Wrong Version !"), QByteArray(" 15       Wrong Version !"));
  EXPECT_EQ(FrameMessage("Invalid Password !"), QByteArray(" 18       Invalid Password !"));
  EXPECT_TRUE(client->isConnected());
  // All three frames count as received, the two refused ones included.
  EXPECT_EQ(h.counters.receivedTransactions(), 3);  // refused frames count too
}

TEST_F(ChecksLoopbackTest, RefusalBytesOnTheWire) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, service.port());
  ASSERT_TRUE(h.pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
  // Both frames go out in one write; the two refusals come back back-to-back with nothing between
  // them.
  socket.write(FrameMessage(Body("OTHER", "Pass-5x", "x")) +
               FrameMessage(Body("SISERVER 1.0.0", "nope", "x")));
  const QByteArray expected = " 15       Wrong Version ! 18       Invalid Password !";
  QByteArray got;
  ASSERT_TRUE(h.pumpUntil([&] {
    got += socket.readAll();
    return got.size() >= expected.size();
  }));
  EXPECT_EQ(got, expected);
}

TEST_F(ChecksLoopbackTest, AnUnknownCommandGetsNoReply) {
  // The refusal that follows is the first frame back: nothing was sent for the unknown command, an
  // empty command, nor a row spelled in the wrong case.
  client->send("@@NoSuchCommand@@");
  client->send("");
  client->send("@@findARinserver@@");
  // A bad password is refused even with an empty command, which makes its refusal a marker for
  // what came before.
  client->sendBody(Body("SISERVER 1.0.0", "bad", ""));
  EXPECT_EQ(client->nextFrame(), QByteArray("Invalid Password !"));
  EXPECT_TRUE(client->expectSilence());
}

TEST_F(ChecksLoopbackTest, AnEmptyBodyIsAWrongVersionHere) {
  // On this report socket an empty body is refused as a wrong version, as in the table's Refused
  // case.
  client->sendRaw("          ");
  EXPECT_EQ(client->nextFrame(), QByteArray("Wrong Version !"));
}

TEST_F(ChecksLoopbackTest, APeersWrongVersionClosesTheConnection) {
  // The body is just the refusal text, which the table classes as PeerRejection.
  client->sendBody("Wrong Version !");
  EXPECT_TRUE(client->waitClosed());
  EXPECT_TRUE(h.pumpUntil([&] { return service.clientCount() == 0; }));
  EXPECT_EQ(service.slots().state(1).SendState, 5);
}

}  // namespace
}  // namespace si::net::testing

namespace si::net {
TEST(ReceivedCounterTest, StartsAgainAtZeroAfterNineNines) {
  EXPECT_EQ(Counters::NextReceived(0), 1);
  EXPECT_EQ(Counters::NextReceived(999999998), 999999999);
  // The count after 999999999 is 0, not 1.
  EXPECT_EQ(Counters::NextReceived(999999999), 0);
}
}  // namespace si::net
