/*
 * Drives ConnectionTests against fake sibling servers and plain QTcpServer listeners inside a
 * NetHarness, whose event loop and virtual clock the tests pump and advance. Each test is launched
 * through Start, which hands back a shared outer optional that stays empty until the operation
 * ends. Its inner optional is the shown result, or empty when a test was not started. Each fake
 * server is scripted (accept, read a frame, reply) before the client connects. Afterwards its
 * received frames are compared with the expected request.
 */
#include <gtest/gtest.h>

#include <QTcpServer>

#include "calendar/connection_tests.h"
#include "calendar/master_world.h"
#include "net/frame.h"
#include "support/fake_sibling_server.h"
#include "support/net_harness.h"

namespace si::calendar {
namespace {

using namespace std::chrono_literals;
using test::FakeSiblingServer;
using testing::Pad;
using testing::Start;

class ConnectionTestsTest : public ::testing::Test {
 protected:
  // The sibling version field; each request frame starts with it padded to 20 bytes.
  QByteArray version() const { return h.identity.versionField; }

  // The module test of row 5 against `server`; the result once it ended.
  std::shared_ptr<std::optional<std::optional<QString>>> moduleTest(FakeSiblingServer& server,
                                                                    const QString& password) {
    const quint16 port = server.listen();
    // The base passed is the listening port minus 21760, so that the port tested for row 5 is the
    // fake server's own.
    tests = std::make_unique<ConnectionTests>(h.env, int(port) - 21760);
    // The caller pumps the harness until the returned pointer holds a value.
    return Start<std::optional<QString>>(
        h, [this, password] { return tests->testModule(5, QStringLiteral("127.0.0.1"), password); });
  }

  test::NetHarness h;
  std::unique_ptr<ConnectionTests> tests;
};

TEST_F(ConnectionTestsTest, ModuleRepliesGiveTheirResult) {
  struct Case {
    const char* name;
    std::function<void(FakeSiblingServer&)> answer;
    QString result;
  };
  // Only an exact "@@OK@@" reply counts as good: trailing bytes or a password refusal give "PWD
  // ?", and a version refusal gives "Bad ?".
  const std::vector<Case> cases = {
      {"ok", [](FakeSiblingServer& s) { s.reply("@@OK@@"); }, QStringLiteral("Good")},
      {"ok and more", [](FakeSiblingServer& s) { s.reply("@@OK@@x"); }, QStringLiteral("PWD ?")},
      {"wrong password", [](FakeSiblingServer& s) { s.reply("@@WrongPassword@@"); }, QStringLiteral("PWD ?")},
      {"refused password", [](FakeSiblingServer& s) { s.replyBare("Invalid Password !"); },
       QStringLiteral("PWD ?")},
      {"refused version", [](FakeSiblingServer& s) { s.replyBare("Wrong Version !"); },
       QStringLiteral("Bad ?")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSiblingServer server(FakeSiblingServer::Role::Inventory, version());
    server.accept().readFrame();
    c.answer(server);
    auto result = moduleTest(server, QStringLiteral(" pw "));
    ASSERT_TRUE(h.pumpUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, c.result);
    // Exactly one request frame reaches the server, whatever the reply.
    ASSERT_EQ(server.framesReceived().size(), 1);
    // The row's password as typed in the password field, trimmed after the token.
    EXPECT_EQ(server.framesReceived()[0], version().leftJustified(20, ' ') +
                                              QByteArray(" pw ").leftJustified(20, ' ') + "@@TESTTCPIP@@pw");
  }
  // After the loop the last shown prompt is the version refusal text, so that reply is also shown
  // to the user.
  EXPECT_EQ(h.prompter.shown().back().text, QStringLiteral("Wrong Version !"));
}

TEST_F(ConnectionTestsTest, AReplyInTwoPiecesIsJoinedAndSilenceEndsAtTheLimit) {
  {
    FakeSiblingServer server(FakeSiblingServer::Role::Inventory, version());
    const QByteArray frame = net::FrameMessage(version().leftJustified(20, ' ') + "@@OK@@");
    // The first 14 bytes arrive alone and are held until the rest comes; the joined frame reads as
    // OK.
    server.accept().readFrame().replyRaw(frame.left(14)).replyRaw(frame.mid(14));
    auto result = moduleTest(server, QStringLiteral("pw"));
    ASSERT_TRUE(h.pumpUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, QStringLiteral("Good"));
  }
  for (const bool unfinished : {false, true}) {
    SCOPED_TRACE(unfinished ? "unfinished frame" : "silence");
    FakeSiblingServer server(FakeSiblingServer::Role::Inventory, version());
    server.accept().readFrame();
    if (unfinished) server.replyRaw(net::FrameMessage(version().leftJustified(20, ' ') + "@@OK@@").left(15));
    auto result = moduleTest(server, QStringLiteral("pw"));
    // Waiting for the script makes sure the request was read before the virtual clock moves.
    ASSERT_TRUE(h.pumpUntil([&] { return server.scriptDone(); }));
    // The limit lies between 5.9 and 6.1 seconds: at 5900 ms there is no result, and after 200 ms
    // more the test ends as "Bad ?".
    h.advance(5900ms);
    EXPECT_FALSE(result->has_value());
    h.advance(200ms);
    ASSERT_TRUE(h.pumpUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, QStringLiteral("Bad ?"));
  }
}

TEST_F(ConnectionTestsTest, RefusedConnectionsFailAtOnceAndPingOnlyConnects) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  // Listening and closing again yields a local port on which nothing listens, so connecting to it
  // is refused.
  const quint16 freePort = closed.serverPort();
  closed.close();
  ConnectionTests refused(h.env, int(freePort) - 21760);
  auto bad = Start<std::optional<QString>>(h, [&] { return refused.testModule(5, "127.0.0.1", "pw"); });
  ASSERT_TRUE(h.pumpUntil([&] { return bad->has_value(); }));
  EXPECT_EQ(**bad, QStringLiteral("Bad ?"));

  QTcpServer infoCenter;
  ASSERT_TRUE(infoCenter.listen(QHostAddress::LocalHost));
  // The ping uses an offset of 139 from the base, so this base lands on the listener's port; the
  // blanks around the address are trimmed.
  ConnectionTests ping(h.env, int(infoCenter.serverPort()) - 139);
  auto good = Start<std::optional<QString>>(h, [&] { return ping.pingInfoCenter(" 127.0.0.1 "); });
  // One test at a time: a second one meanwhile is not started.
  auto second = Start<std::optional<QString>>(h, [&] { return ping.testModule(1, "127.0.0.1", "pw"); });
  ASSERT_TRUE(h.pumpUntil([&] { return good->has_value() && second->has_value(); }));
  EXPECT_EQ(**good, QStringLiteral("Good TCP/IP"));
  // The test started while the ping was running returns an empty inner optional.
  EXPECT_FALSE(second->value().has_value());
  ASSERT_TRUE(h.pumpUntil([&] { return infoCenter.hasPendingConnections(); }));
  QTcpSocket* accepted = infoCenter.nextPendingConnection();
  EXPECT_EQ(accepted->bytesAvailable(), 0) << "nothing is sent to the probed port";

  // The same free port with the ping's offset: the refused connection gives "Bad TCP/IP".
  ConnectionTests pingClosed(h.env, int(freePort) - 139);
  auto notThere = Start<std::optional<QString>>(h, [&] { return pingClosed.pingInfoCenter("127.0.0.1"); });
  ASSERT_TRUE(h.pumpUntil([&] { return notThere->has_value(); }));
  EXPECT_EQ(**notThere, QStringLiteral("Bad TCP/IP"));
}

}  // namespace
}  // namespace si::calendar
