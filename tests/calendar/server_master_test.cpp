/*
 * Drives a loaded ServerMaster over sockets and fake transports and checks its replies. The areas
 * covered are info-server requests, identity and password decisions, version checks, the arrival
 * counter, the three-frame connection-map exchange, wait-bound closes, oversized first frames,
 * date pinning and a port clash. Each test gets a fresh MasterWorld through the fixture, calls
 * load(), then talks to the master through WireClient objects. Requests are built from fixed-width
 * fields with Pad, so each field lands in the column the master reads it from.
 */
#include <gtest/gtest.h>
#include <QTcpServer>

#include "calendar/master_texts.h"
#include "calendar/master_world.h"
#include "net/frame.h"
#include "support/event_pump.h"
#include "support/fake_transport.h"

namespace si::calendar {
namespace {

using namespace std::chrono_literals;
using testing::MasterWorld;
using testing::Pad;

// Layout: tag, then a 15-column address, a 15-column password, a 2-column blank mode and a
// 20-column module field naming 5. Module 5's map row supplies the password this is checked
// against. EmptyTablesStillGiveThreeFrames shows that with no map that password is empty.
const QString kIdentification =
    QStringLiteral("(SERVERINVENTORY)") + Pad("127.0.0.1", 15) + Pad("Pass-5x", 15) + "  " + Pad("5", 20);

// Same layout as kIdentification, with the password, mode and address replaceable.
QString Identification(const QString& password, const QString& mode = QStringLiteral("  "),
                       const QString& address = QStringLiteral("127.0.0.1")) {
  return QStringLiteral("(SERVERINVENTORY)") + Pad(address, 15) + Pad(password, 15) + mode + Pad("5", 20);
}

// Address, password, mode and module columns are followed directly by the map token, so the whole
// string goes out as one request. The default empty module becomes 20 blanks.
QString Station(const QString& address, const QString& password, const QString& mode,
                const QString& module = {}) {
  return Pad(address, 15) + Pad(password, 15) + mode + Pad(module, 20) +
         QStringLiteral("@@GETCONNECTIONMAP@@");
}

// Carries two passwords: one after WS01 and, after the calendar tag, a 20-column module password
// followed by the module field. The IdentityDecisions cases show how they are checked. In mode 0
// the first password is matched against slot 0's map password, and the module password against the
// named module's row.
QString CalendarRequest(const QString& prefixPassword, const QString& mode, const QString& modulePassword,
                        const QString& module) {
  return Pad("WS01", 15) + Pad(prefixPassword, 15) + mode + QStringLiteral("(GETCALENDERINFO)") + "   " +
         Pad("STATION-1", 20) + Pad(modulePassword, 20) + Pad(module, 20);
}

class ServerMasterTest : public ::testing::Test {
 protected:
  MasterWorld w;

  // Sends one request and takes one reply. A missing reply becomes "<no reply>", so a comparison
  // fails with a readable value instead of dereferencing an empty optional.
  QString ask(test::WireClient& client, const QString& command) {
    client.send(command.toLatin1());
    const auto reply = client.nextReply();
    return reply ? QString::fromLatin1(*reply) : QStringLiteral("<no reply>");
  }
  // Built from the world's period and location and the clock's starting moment. It matches only
  // while the fixture's clock and calendar are unchanged.
  QString expectedAcceptedBlock() const {
    return AcceptedBlock(w.period, QStringLiteral("Depot North"), QDate(2025, 3, 12), QTime(6, 0));
  }
};

// (INFOSERVER) is answered without any identification. The " 1" field is the same two-column
// client count that the caption check below waits for.
TEST_F(ServerMasterTest, InfoServerGetsTheCurrentWeekWithoutAnyIdentity) {
  w.load();
  EXPECT_EQ(w.workingDate, QDate(2025, 3, 12));
  auto client = w.client();
  ASSERT_TRUE(client);
  const QString expected = QStringLiteral("@ACCEPTED@") + Pad("45722", 11) + Pad("45728", 11) + " 1" + "02" +
                           "03" + "11" + Pad("Depot North", 20) + Pad("45728", 20) + Pad(".25", 50);
  EXPECT_EQ(ask(*client, QStringLiteral("(INFOSERVER)")), expected);
  // The caption changes asynchronously after the connection is accepted, so the harness is pumped
  // until it shows one client.
  EXPECT_TRUE(w.h.pumpUntil([&] { return w.master->clientCountCaption() == QStringLiteral(" 1"); }));
  EXPECT_GE(w.h.counters.receivedTransactions(), 1) << "the process counter counts the master's requests";
}

// The master reads workingDate per request, so changing it between asks changes the answer without
// a reload. Restoring it at the end shows the same connection is accepted again.
TEST_F(ServerMasterTest, AWeekWithoutCalendarIsRefused) {
  w.load();
  auto client = w.client();
  ASSERT_TRUE(client);
  // Week 12 is unassigned; 2026 has no table; 2 January lies after the dates of week 1's row.
  for (const QDate date : {QDate(2025, 3, 20), QDate(2026, 6, 1), QDate(2025, 1, 2)}) {
    w.workingDate = date;
    EXPECT_EQ(ask(*client, kIdentification), kCalendarRefusal) << date.toString(Qt::ISODate).toStdString();
  }
  w.workingDate = QDate(2025, 3, 12);
  EXPECT_TRUE(ask(*client, kIdentification).startsWith(kAcceptedToken));
}

// Steps within a case share one connection. That is why mode 2 is accepted after an accepted
// identification but refused as the first request on a fresh connection.
TEST_F(ServerMasterTest, IdentityDecisions) {
  w.load();
  struct Case {
    const char* name;
    std::vector<std::pair<QString, QString>> steps;  // request, expected reply ("" = the AcceptedBlock)
  };
  // Left empty on purpose: an empty expected text selects the full accepted block.
  const QString accepted;
  const std::vector<Case> cases = {
      {"identification", {{kIdentification, accepted}}},
      {"identification with a wrong module password", {{Identification("nope"), kIdentityRefusal}}},
      {"identification naming no module",
       {{QStringLiteral("(SERVERINVENTORY)") + Pad("127.0.0.1", 15) + Pad("Pass-5x", 15) + "  " +
             Pad("13", 20),
         kIdentityRefusal}}},
      {"registered work-station", {{Station("WS01", "ws-pw", "1 "), accepted}}},
      {"registered work-station, wrong password", {{Station("WS01", "bad", "1 "), kPasswordRefusal}}},
      {"identification of a registered work-station with a wrong password is still accepted",
       {{Identification("bad", "1 ", "WS02"), accepted}}},
      {"unregistered work-station", {{Station("WS09", "ws-pw", "1 "), kIdentityRefusal}}},
      {"mode 2 on a new connection", {{Station("WS01", "x", "2 "), kIdentityRefusal}}},
      {"mode 2 after an accepted request",
       {{kIdentification, accepted}, {Station("WS01", "x", "2 "), accepted}}},
      {"calendar request, wrong module password",
       {{CalendarRequest("zero-pw", "0 ", "bad", "6"), kIdentityRefusal}}},
      {"calendar request, mode 0 checks module 0 whatever module it names",
       {{CalendarRequest("zero-pw", "0 ", "ar-pw", "6"), accepted}}},
      {"calendar request, prefix password of the named module",
       {{CalendarRequest("ar-pw", "0 ", "ar-pw", "6"), kIdentityRefusal}}},
      {"calendar request naming no module", {{CalendarRequest("zero-pw", "0 ", "", "13"), kIdentityRefusal}}},
      {"the map token in lower case is a station request",
       {{QStringLiteral("@@getconnectionmap@@"), kIdentityRefusal}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = w.client();
    ASSERT_TRUE(client);
    for (const auto& [request, expected] : c.steps) {
      const QString reply = ask(*client, request);
      if (expected.isEmpty()) {
        EXPECT_EQ(reply, expectedAcceptedBlock());
      } else {
        EXPECT_EQ(reply, expected);
      }
    }
    // Each case closes its connection, so an identity earned in one case cannot carry into the
    // next.
    client->close();
  }
}

// Version and password travel in the 20-column header that WireClient adds, not in the request
// text. Case and blanks are ignored for the version, and blanks for the password. A password
// differing only in case is refused, as the third case shows.
TEST_F(ServerMasterTest, VersionAndPasswordChecksRefuseWithBareTexts) {
  w.load();
  struct Case {
    const char* version;
    const char* password;
    QByteArray expected;  // the frame body; empty: an accepted week
  };
  const Case cases[] = {
      {"OTHER 2.0.0", "Pass-5x", "Wrong Version !"},
      {"  siserver 1.0.0", "Pass-5x", {}},  // letter case and blanks do not count
      {"SISERVER 1.0.0", "pass-5x", "Invalid Password !"},
      {"SISERVER 1.0.0", " Pass-5x ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version + std::string("/") + c.password);
    test::WireClient client{QByteArray(c.version), QByteArray(c.password)};
    ASSERT_TRUE(client.connectTo(w.master->port()));
    client.send("(INFOSERVER)");
    const auto body = client.nextFrame();
    ASSERT_TRUE(body.has_value());
    if (c.expected.isEmpty()) {
      // An accepted body is checked from its 21st byte, past the first 20 bytes, where the token
      // must begin.
      EXPECT_TRUE(body->mid(20).startsWith("@ACCEPTED@"));
    } else {
      EXPECT_EQ(*body, c.expected);
    }
    // Both refusals are sent as bare frame bodies, and the connection remains usable.
    EXPECT_FALSE(client.closedByServer()) << "a refusal leaves the connection open";
  }
}

// The counter rises once per read of incoming bytes, not once per parsed frame. One frame cut at
// offsets 4 and 30 counts 3, and two frames written in one piece count 1.
TEST_F(ServerMasterTest, TheCounterCountsEveryArrivalNotEveryFrame) {
  w.load();
  struct Case {
    const char* name;
    int frames;                   // requests written back to back
    std::vector<qsizetype> cuts;  // where the bytes are cut into arrivals
    qint64 counted;
  };
  const Case cases[] = {
      {"one frame, one arrival", 1, {}, 1},
      {"one frame in three arrivals", 1, {4, 30}, 3},
      {"two frames in one arrival", 2, {}, 1},
      {"two frames in two arrivals, cut inside the second", 2, {80}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = w.client();
    ASSERT_TRUE(client);
    // Gives the client the service's bytesRead total, so sendRaw can see how far the master has
    // read.
    client->setArrivalProbe([this] { return w.master->service().bytesRead(); });
    QByteArray bytes;
    for (int i = 0; i < c.frames; ++i) bytes += client->requestFrame("(INFOSERVER)");
    const qint64 before = w.h.counters.receivedTransactions();
    client->sendRaw(bytes, c.cuts);
    for (int i = 0; i < c.frames; ++i) {
      EXPECT_TRUE(client->nextReply().value_or("-").startsWith("@ACCEPTED@")) << "request " << i;
    }
    // Confirms there are no extra replies beyond one per frame.
    EXPECT_TRUE(client->expectSilence());
    EXPECT_EQ(w.h.counters.receivedTransactions() - before, c.counted);
    client->close();
  }
}

// The master's own counter starts again at 0 after 999,999,999; the server's counter still gets every
// arrival.
TEST_F(ServerMasterTest, ArrivalsAreStillCountedAfterTheMastersOwnCounterStartsAgain) {
  w.load();
  net::Counters& own = w.master->service().env().counters;
  // Checks that the master has its own counters, separate from the harness's.
  ASSERT_NE(&own, &w.h.counters);
  // Setting the master's counter to its limit makes the next arrival roll it over. After three
  // arrivals it reads 2, which means the first arrival reset it to 0 and the next two brought it
  // to 1 and 2.
  own.setReceived(net::Counters::kReceivedLimit);
  auto client = w.client();
  ASSERT_TRUE(client);
  const qint64 before = w.h.counters.receivedTransactions();
  for (int i = 0; i < 3; ++i) {
    client->send("(INFOSERVER)");
    EXPECT_TRUE(client->nextReply().value_or("-").startsWith("@ACCEPTED@")) << "request " << i;
  }
  EXPECT_EQ(own.receivedTransactions(), 2);
  EXPECT_EQ(w.h.counters.receivedTransactions() - before, 3);
}

// After an accepted identification, the map request starts a three-frame exchange: the map, then
// the registrations after the first acknowledgement, then the calendar parameter block after the
// second. The silence checks between steps show that no frame goes out before its acknowledgement.
TEST_F(ServerMasterTest, MapGoesOutFrameByFrameEachAfterItsAcknowledgement) {
  w.load();
  auto client = w.client();
  ASSERT_TRUE(client);
  ASSERT_TRUE(ask(*client, kIdentification).startsWith(kAcceptedToken));
  client->send("@@GETCONNECTIONMAP@@");
  QString map;
  for (const auto& [address, password] : MasterWorld::DefaultMap())
    map += ConnectionMapEntry(address, password);
  const QByteArray frame = client->nextReply().value_or("-");
  ASSERT_EQ(frame, map.toLatin1());
  // Multiplying 3 by 61 skips three map entries of 61 characters, so the offset lands inside the
  // fourth entry, slot 3. Its 20-character password shows its first 15 characters, followed by the
  // entry's next byte.
  EXPECT_EQ(frame.mid(3 * 61 + 46, 16), QByteArray("ABCDEFGHIJKLMNO("))
      << "a 20-character password goes out cut to 15";
  EXPECT_TRUE(client->expectSilence());
  client->send("@@InfoCenterAccepted@@");
  const QString registrations = RegistrationEntry("WS01", "ws-pw") + RegistrationEntry("WS02", "two");
  ASSERT_EQ(client->nextReply().value_or("-"), registrations.toLatin1());
  EXPECT_TRUE(client->expectSilence());
  client->send("@@InfoCenterAccepted@@");
  const auto block = client->nextReply();
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(QString::fromLatin1(*block), CalendarParameterBlock(QDate(2025, 3, 12), w.period));
  // After a 34-character lead come 20-column fields. The fields 100 and 120 characters past that
  // lead hold two yyyyMMdd values taken from the calendar.
  EXPECT_EQ(block->mid(34 + 100, 20), Pad("20250301", 20).toLatin1());
  EXPECT_EQ(block->mid(34 + 120, 20), Pad("20250302", 20).toLatin1());
  EXPECT_TRUE(client->expectSilence()) << "the block is not acknowledged and nothing follows it";
}

// With an empty map and no registration table, all three frames still come. The first two are
// empty, and the calendar block keeps its fixed size of 734 bytes.
TEST_F(ServerMasterTest, EmptyTablesStillGiveThreeFrames) {
  w.writeConnectionMap({});
  (void)w.mainSI.dropTable(QStringLiteral("ComputerRegistration"));
  w.load();
  auto client = w.client();
  ASSERT_TRUE(client);
  // Without a map, module 5 has an empty password.
  ASSERT_TRUE(ask(*client, Identification(QString())).startsWith(kAcceptedToken));
  client->send("@@GETCONNECTIONMAP@@");
  EXPECT_EQ(client->nextReply().value_or("-"), QByteArray());
  client->send("@@InfoCenterAccepted@@");
  EXPECT_EQ(client->nextReply().value_or("-"), QByteArray());
  client->send("@@InfoCenterAccepted@@");
  EXPECT_EQ(client->nextReply().value_or("-").size(), 734);
}

TEST_F(ServerMasterTest, MapOnlyForAnIdentifiedConnectionAndIdentityStaysWithItsConnection) {
  w.load();
  auto first = w.client();
  ASSERT_TRUE(first);
  EXPECT_EQ(ask(*first, QStringLiteral("@@GETCONNECTIONMAP@@")), kIdentityRefusal);
  // (INFOSERVER) is accepted without identity but grants none, so the map request after it is
  // still refused.
  EXPECT_TRUE(ask(*first, QStringLiteral("(INFOSERVER)")).startsWith(kAcceptedToken));
  EXPECT_EQ(ask(*first, QStringLiteral("@@GETCONNECTIONMAP@@")), kIdentityRefusal)
      << "no identity check there";
  EXPECT_TRUE(ask(*first, kIdentification).startsWith(kAcceptedToken));
  first->close();
  // Waiting for zero clients makes sure the second connection really takes the freed slot rather
  // than a new one.
  ASSERT_TRUE(w.h.pumpUntil([&] { return w.master->clientCount() == 0; }));

  // The next client takes the same slot and starts without an identity.
  auto second = w.client();
  ASSERT_TRUE(second);
  ASSERT_TRUE(w.h.pumpUntil([&] { return w.master->clientCount() == 1; }));
  EXPECT_EQ(ask(*second, Station("WS01", "x", "2 ")), kIdentityRefusal);
  EXPECT_EQ(ask(*second, QStringLiteral("@@GETCONNECTIONMAP@@")), kIdentityRefusal);
}

// Two clients are each mid-exchange. Closing one before it acknowledges must not delay the other's
// frames. registry.live() reaching 0 shows that no spawned task is left waiting for the closed
// client.
TEST_F(ServerMasterTest, AClientLeavingBeforeItsAcknowledgementHoldsUpNobody) {
  w.load();
  auto leaving = w.client();
  auto staying = w.client();
  ASSERT_TRUE(leaving && staying);
  ASSERT_TRUE(ask(*leaving, kIdentification).startsWith(kAcceptedToken));
  ASSERT_TRUE(ask(*staying, kIdentification).startsWith(kAcceptedToken));
  leaving->send("@@GETCONNECTIONMAP@@");
  staying->send("@@GETCONNECTIONMAP@@");
  ASSERT_TRUE(leaving->nextReply().has_value());
  ASSERT_TRUE(staying->nextReply().has_value());
  leaving->close();
  staying->send("@@InfoCenterAccepted@@");
  ASSERT_TRUE(staying->nextReply().has_value());
  staying->send("@@InfoCenterAccepted@@");
  EXPECT_EQ(staying->nextReply().value_or("-").size(), 734);
  EXPECT_TRUE(w.h.pumpUntil([&] { return w.h.registry.live() == 0; })) << "the left client's reply ended";
}

TEST_F(ServerMasterTest, AClientThatNeverAcknowledgesIsClosedAtTheWaitBound) {
  w.load();
  auto client = w.client();
  ASSERT_TRUE(client);
  ASSERT_TRUE(ask(*client, kIdentification).startsWith(kAcceptedToken));
  client->send("@@GETCONNECTIONMAP@@");
  ASSERT_TRUE(client->nextReply().has_value());
  // The master waits masterWait for the acknowledgement. One millisecond short of it the
  // connection is still open, and at the bound the master closes it.
  w.h.advance(w.h.env.timings.masterWait - 1ms);
  EXPECT_FALSE(client->closedByServer());
  w.h.advance(1ms);
  EXPECT_TRUE(client->waitClosed());
  EXPECT_TRUE(w.h.pumpUntil([&] { return w.h.registry.live() == 0; }));
}

// A refusal the client never takes (its send never completes) ends at the master's wait bound too,
// not at the stall limit of the other sockets.
TEST_F(ServerMasterTest, ARefusalThatNeverLeavesEndsAtTheWaitBound) {
  w.load();
  struct Case {
    const char* version;
    const char* password;
    QByteArray refusal;
  };
  const Case cases[] = {
      {"OTHER 2.0.0", "Pass-5x", "Wrong Version !"},
      {"SISERVER 1.0.0", "pass-5x", "Invalid Password !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal.constData());
    auto transport = std::make_unique<test::FakeTransport>();
    const auto control = transport->control();
    // A FakeTransport adopted straight into the service exposes every write and the close flag
    // without a socket. The header is built by hand as two 20-column fields followed by the
    // request.
    const auto connection = w.master->service().adopt(std::move(transport));
    ASSERT_TRUE(connection);
    control->arrive(net::FrameMessage(QByteArray(c.version).leftJustified(20) +
                                      QByteArray(c.password).leftJustified(20) + "(INFOSERVER)"));
    w.h.settle();
    ASSERT_EQ(control->writes.size(), 1);
    EXPECT_EQ(control->writes.front(), net::FrameMessage(c.refusal));
    w.h.advance(w.h.env.timings.masterWait - 1ms);
    EXPECT_FALSE(control->closed);
    // Advancing 2ms here puts the clock 1ms past the wait bound.
    w.h.advance(2ms);
    EXPECT_TRUE(control->closed);
    EXPECT_TRUE(w.h.pumpUntil([&] { return w.h.registry.live() == 0; }));
    EXPECT_EQ(w.master->clientCount(), 0);
  }
}

// A first frame of the largest size, arriving in pieces: answered when its first 40 characters carry
// the version and the master's own password, cut at the allowance for what comes before a valid frame
// when they do not.
TEST_F(ServerMasterTest, AFirstFrameOfTheLargestSizeIsAnsweredWhenItsVersionAndPasswordPass) {
  w.load();
  struct Case {
    const char* password;
    bool answered;
  };
  const Case cases[] = {{"Pass-5x", true}, {"Other-pw", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    test::WireClient client{QByteArray(test::NetHarness::kVersion), QByteArray(c.password)};
    ASSERT_TRUE(client.connectTo(w.master->port()));
    QByteArray body = client.requestBody("(INFOSERVER)");
    // Blanks fill the body up to exactly net::kMaxInboundBody, so the first frame has the largest
    // allowed size.
    body += QByteArray(net::kMaxInboundBody - body.size(), ' ');
    client.sendRaw(net::FrameMessage(body));
    if (c.answered) {
      EXPECT_TRUE(client.nextReply().value_or("-").startsWith(kAcceptedToken.toLatin1()));
      EXPECT_TRUE(ask(client, QStringLiteral("(INFOSERVER)")).startsWith(kAcceptedToken));
      EXPECT_FALSE(client.closedByServer());
    } else {
      EXPECT_TRUE(client.waitClosed());
      // In the refused case the connection closes with no frame ready, so nothing was answered.
      EXPECT_EQ(client.framesReady(), 0);
    }
  }
}

// The clock's date is pinned to the working date only while moduleMap has an address for this
// module and settings still name this server as master. Each advance gives the master's timer a
// chance to run.
TEST_F(ServerMasterTest, DateIsPinnedOnlyWhileThisServerIsItsOwnInfoCenter) {
  w.load();
  w.clock.setDate(QDate(2025, 3, 14));
  w.h.advance(1000ms);
  EXPECT_EQ(w.clock.today(), QDate(2025, 3, 14)) << "no map stored by a handshake yet";

  w.moduleMap[net::kThisModule].HasAddress = true;
  w.h.advance(250ms);
  EXPECT_EQ(w.clock.today(), QDate(2025, 3, 12));
  EXPECT_EQ(w.clock.now().time(), QTime(6, 0)) << "the time of day is left alone";

  w.settings.MasterCalenderTCPIP = QStringLiteral("10.9.9.9");  // another info-center
  w.clock.setDate(QDate(2025, 3, 14));
  w.h.advance(250ms);
  EXPECT_EQ(w.clock.today(), QDate(2025, 3, 14));
}

TEST_F(ServerMasterTest, APortInUseEndsTheProgram) {
  // Listening on port 0 gets the blocker a free port, which is then handed to the master. The
  // master's listen fails, and load must throw FatalStop rather than return.
  QTcpServer blocker;
  ASSERT_TRUE(blocker.listen(QHostAddress::Any, 0));
  w.ctx.port = blocker.serverPort();
  try {
    w.load();
    FAIL() << "the load went on";
  } catch (const platform::FatalStop& stop) {
    EXPECT_EQ(stop.prompt.text, QStringLiteral("Address is in used by someone. Unable to continue."));
    EXPECT_EQ(stop.prompt.icon, platform::Icon::Critical);
  }
}

}  // namespace
}  // namespace si::calendar
