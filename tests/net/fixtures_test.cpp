/*
 * Drives the scripted fake sibling server against wire clients over loopback. Each chain queues
 * the server's script for one accepted connection before any client connects, and the clients then
 * play out their side. The cases are a reply followed by a close, a computed answer, a refusal
 * sent without framing, and silence after it.
 */
#include <gtest/gtest.h>

#include "net/frame.h"
#include "support/event_pump.h"
#include "support/fake_sibling_server.h"
#include "support/wire_client.h"

namespace si::test {
namespace {

TEST(FakeSiblingServerTest, ScriptedExchangeOverLoopback) {
  FakeSiblingServer master(FakeSiblingServer::Role::ServerMaster, "MASTER 1.0");
  EXPECT_EQ(FakeSiblingServer::DefaultPort(FakeSiblingServer::Role::ServerMaster), 21768);
  const quint16 port = master.listen();
  ASSERT_NE(port, 0);
  master.accept().readFrame().reply("WAIT-PLEASE").closeClient();
  // mid(40) skips the two 20-byte fields ahead of the command (version, then password), so
  // "@@Again@@" comes back as "@@ECHO@@@@Again@@".
  master.accept().readFrame().answer([](const QByteArray& body) { return "@@ECHO@@" + body.mid(40); });

  WireClient first("SISERVER 1.0.0", "remote");
  ASSERT_TRUE(first.connectTo(port));
  first.send("@@Hello@@");
  EXPECT_EQ(first.nextReply(), QByteArray("WAIT-PLEASE"));
  EXPECT_TRUE(first.waitClosed());

  WireClient second("SISERVER 1.0.0", "remote");
  ASSERT_TRUE(second.connectTo(port));
  const QByteArray frame = second.requestFrame("@@Again@@");
  second.sendRaw(frame, {5});
  EXPECT_EQ(second.nextReply(), QByteArray("@@ECHO@@@@Again@@"));
  EXPECT_TRUE(master.waitDone());
  ASSERT_EQ(master.framesReceived().size(), 2);
  // Bytes 20 to 40 of a received body are the client's second argument, padded with spaces to 20.
  EXPECT_EQ(master.framesReceived()[0].mid(20, 20), QByteArray("remote").leftJustified(20, ' '));
  EXPECT_EQ(master.accepted(), 2);
}

TEST(FakeSiblingServerTest, RefusalAndSilence) {
  FakeSiblingServer callCycle(FakeSiblingServer::Role::CallCycle, "CC 1.0");
  const quint16 port = callCycle.listen();
  // The second readFrame takes the repeated request but sends no reply, which is the silence the
  // client expects.
  callCycle.accept().readFrame().replyBare("Invalid Password !").readFrame();
  WireClient client("SISERVER 1.0.0", "x");
  ASSERT_TRUE(client.connectTo(port));
  client.send("@@FindCustomer@@");
  EXPECT_EQ(client.nextFrame(), QByteArray("Invalid Password !"));
  client.send("@@FindCustomer@@");
  EXPECT_TRUE(client.expectSilence());
  EXPECT_TRUE(callCycle.waitDone());
}

}  // namespace
}  // namespace si::test
