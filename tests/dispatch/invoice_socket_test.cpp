/*
 * Tests the invoice socket end to end: a FamilyService built with the invoice rules and an
 * InvoiceTable over the invoice database fixture. It is driven through loopback WireClients, a raw
 * QTcpSocket, or fake transports whose send-complete is held back. Most requests are framed as a
 * 20-character version field, a 20-character password field and the command. The (INFOSERVER)
 * check has its own fixed-width layout. The tests check replies, slot state, the counter panel,
 * the stamp tables of the summary database and the info-server markers, and TearDown requires that
 * no registered operation outlives its connection.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTcpSocket>

#include "dao/recordset.h"
#include "dispatch/invoice_station_rows.h"
#include "dispatch/invoice_table.h"
#include "invoice/invoice_db_fixture.h"
#include "net/frame.h"
#include "net/net_fixture.h"
#include "platform/settings_store.h"
#include "support/wire_client.h"

namespace si::dispatch {
namespace {

using namespace std::chrono_literals;
using net::testing::FakeClient;

// Each field is padded or cut to exactly 20 bytes, since truncate is true: "OTHER 1.0" gains 11
// blanks, and a 25-character password would lose its last 5.
QByteArray Body(QByteArray version, QByteArray password, QByteArray command) {
  return version.leftJustified(20, ' ', true) + password.leftJustified(20, ' ', true) + command;
}

// "(INFOSERVER)", 15 characters this server does not read, the password in 15, then the rest.
QByteArray InfoServer(QByteArray password, QByteArray rest = {}) {
  // Unlike Body, these fields are padded but never cut, so a password over 15 characters pushes
  // the rest to the right.
  return "(INFOSERVER)" + QByteArray("WS-07 12:00").leftJustified(15, ' ') + password.leftJustified(15, ' ') +
         rest;
}

// The invoice socket (21760) with its table as the application builds it, over the invoice database
// fixture: loopback clients, or fake transports where a test holds back the send-complete.
class InvoiceSocketTest : public invoice::testing::InvoiceDbTest {
 protected:
  // Port 0 lets the system pick a free port, which the tests read back through service.port(); a
  // failed listen aborts the test before it runs.
  void SetUp() override { ASSERT_TRUE(service.listen(0, QHostAddress::LocalHost)); }
  // Connections are closed and the harness settled before counting, so any operation tied to a
  // connection has had its chance to end; a non-zero count means one outlived it.
  void TearDown() override {
    service.closeAll();
    h.settle();
    EXPECT_EQ(h.registry.live(), 0) << "an operation outlived its connection";
  }

  // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions returning
  // void; on failure the caller gets a null pointer.
  std::unique_ptr<test::WireClient> connect() {
    auto client = h.client(service.port());
    EXPECT_TRUE(client) << "cannot connect";
    return client;
  }
  static QByteArray exchange(test::WireClient& client, QByteArrayView command) {
    client.send(command);
    return client.nextReply().value_or(QByteArrayLiteral("<none>"));
  }
  // The fake takes the next free slot of the service. Its writes are still recorded in
  // control->writes, so watchdog resends and the stall limit can be observed.
  FakeClient fake() {
    FakeClient c = net::testing::AdoptFake(service);
    c.control->queueWrites = false;  // bytes leave, but no send-complete is reported
    return c;
  }
  // Settling after the frame arrives lets the reply, if any, be written before the test inspects
  // the fake.
  void say(FakeClient& c, const QByteArray& command) {
    c.control->arrive(net::testing::RequestFrame(command));
    h.settle();
  }

  // A stamp table of SvrSumSI, its column created as the stamps create it; a value "" is a Null row.
  void stampTable(const QString& name, const QStringList& values) {
    dao::Database db = summary();
    ASSERT_TRUE(
        db.execute(QStringLiteral("CREATE TABLE ") + name + QStringLiteral(" (LastUpDate Text(25))")).ok());
    auto rs = db.openRecordset(name);
    ASSERT_TRUE(rs.ok());
    for (const QString& value : values) {
      ASSERT_TRUE(rs->addNew().ok());
      ASSERT_TRUE(rs->setValue(QStringLiteral("LastUpdate"),
                               value.isEmpty() ? dao::Value::null() : dao::Value::text(value))
                      .ok());
      ASSERT_TRUE(rs->update().ok());
    }
    rs->close();
  }
  // When the names cannot be read, the result is one "<unreadable>" entry, so a before-and-after
  // comparison still fails visibly.
  QStringList summaryTables() {
    dao::Database db = summary();
    auto names = db.tableNames();
    return names.ok() ? *names : QStringList{QStringLiteral("<unreadable>")};
  }

  // Members are built in declaration order: the serving context over ctx, then the table that uses
  // it, then the service that uses the harness environment and the table. Reordering them would
  // hand out members that are not yet built.
  test::NetHarness h;
  // Counts calls of the second ProcessHooks callback given to the table, which the shutdown marker
  // tests read to see an end requested.
  int ends = 0;
  ServingContext serving{ctx};
  InvoiceTable table{serving, net::ProcessHooks{{}, [this] { ++ends; }}};
  net::FamilyService service{h.env, net::InvoiceRules(), table};
};

// Both frames go out in one write. Each refusal comes back as a 10-character header holding the
// text length (15, then 18) followed by the text, and neither refusal drops the connection.
TEST_F(InvoiceSocketTest, RefusalsGoOutAsBareFramesAndTheConnectionStaysOpen) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, service.port());
  ASSERT_TRUE(h.pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
  socket.write(net::FrameMessage(Body("OTHER 1.0", test::NetHarness::kPassword, "@@TESTTCPIP@@")) +
               net::FrameMessage(Body(test::NetHarness::kVersion, "pass-5x", "@@TESTTCPIP@@")));
  const QByteArray expected = " 15       Wrong Version ! 18       Invalid Password !";
  QByteArray got;
  // Bytes are gathered until the expected length is reached, because the two replies may arrive in
  // separate reads.
  ASSERT_TRUE(h.pumpUntil([&] {
    got += socket.readAll();
    return got.size() >= expected.size();
  }));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
}

// Lower- or mixed-case tokens, a lower-case (infoserver), an unknown token, an empty command and
// an empty body all get no reply.
TEST_F(InvoiceSocketTest, SilenceForEmptyBodiesUnknownTokensAndOtherLetterCase) {
  auto client = connect();
  client->sendRaw("          ");  // an empty body
  client->send("@@testtcpip@@Pass-5x");
  client->send("@@TestTcpIp@@Pass-5x");
  client->send("(infoserver)");
  client->send("@@NoSuchCommand@@");
  client->send("");
  // The first frame back answers the last request (its VersionField differs only in letter case and
  // blanks): nothing came for the others, and the connection is still served.
  client->sendBody(Body("  siServer 1.0.0", "Pass-5x", "@@TESTTCPIP@@Pass-5x"));
  EXPECT_EQ(client->nextReply(), "@@OK@@");
  // Seven is the six unanswered frames plus the answered one, so every frame is counted whether or
  // not it is served.
  EXPECT_EQ(h.counters.receivedTransactions(), 7);  // the empty body is counted too
  EXPECT_TRUE(client->expectSilence());
}

// A body holding the server's own refusal text makes the server drop the connection, and the
// service's client count returns to 0.
TEST_F(InvoiceSocketTest, APeersWrongVersionClosesTheConnection) {
  auto client = connect();
  client->sendBody("Wrong Version !");
  EXPECT_TRUE(client->waitClosed());
  EXPECT_TRUE(h.pumpUntil([&] { return service.clientCount() == 0; }));
}

TEST_F(InvoiceSocketTest, SlotsAndTheCounterPanel) {
  std::vector<FakeClient> clients;
  for (int i = 0; i < 5; ++i) clients.push_back(fake());
  // Capacity follows the number of clients in use in steps: 5 for five clients, 10 once a sixth
  // takes slot 6.
  EXPECT_EQ(service.slots().inUseCapacity(), 5);
  clients.push_back(fake());
  EXPECT_EQ(clients.back().slot(), 6);
  EXPECT_EQ(service.slots().inUseCapacity(), 10);
  // The caption is the live count right-aligned with a leading blank, and with six clients the
  // alert is on; after every peer closes, both return to " 0" and off.
  EXPECT_EQ(h.counters.panel(net::Family::Invoice).caption, QStringLiteral(" 6"));
  EXPECT_TRUE(h.counters.panel(net::Family::Invoice).alert);
  for (FakeClient& c : clients) c.control->peerClose();
  h.settle();
  EXPECT_EQ(h.counters.panel(net::Family::Invoice).caption, QStringLiteral(" 0"));
  EXPECT_FALSE(h.counters.panel(net::Family::Invoice).alert);
}

TEST_F(InvoiceSocketTest, ConnectionTestComparesThePasswordTrimmedWithItsLetterCase) {
  auto client = connect();
  struct Case {
    QByteArray command;
    QByteArray reply;
  };
  // The password after the token is trimmed of blanks and then compared with its letter case:
  // surrounding blanks pass, while a lower-case letter, a missing character, an extra word or no
  // password at all fail.
  const Case cases[] = {
      {"@@TESTTCPIP@@Pass-5x", "@@OK@@"},
      {"@@TESTTCPIP@@   Pass-5x   ", "@@OK@@"},
      {"@@TESTTCPIP@@pass-5x", "@@WrongPassword@@"},
      {"@@TESTTCPIP@@Pass-5", "@@WrongPassword@@"},
      {"@@TESTTCPIP@@Pass-5x trailing", "@@WrongPassword@@"},
      {"@@TESTTCPIP@@", "@@WrongPassword@@"},
  };
  // All cases share one connection, so each exact reply also shows that the case before it left
  // nothing pending.
  for (const Case& c : cases) EXPECT_EQ(exchange(*client, c.command), c.reply) << c.command.constData();
}

TEST_F(InvoiceSocketTest, TheChecksAnswersGoOutOnceWithoutWatchdogAndTheirWaitIsBounded) {
  // Both check commands run through the same steps on a fresh fake client each.
  for (const QByteArray& command : {QByteArray("@@TESTTCPIP@@Pass-5x"), InfoServer("Pass-5x")}) {
    SCOPED_TRACE(command.constData());
    FakeClient c = fake();
    say(c, command);
    // Ten reply periods would bring repeated writes if a watchdog resent the answer; a single
    // write shows it went out once.
    h.advance(10 * h.env.timings.replyPeriod);
    EXPECT_EQ(c.control->writes.size(), 1);
    EXPECT_EQ(service.slots().state(c.slot()).SendState, 0);  // no watchdog wrote 10
    // The wait for a send-complete that never comes ends at the stall limit, with the connection.
    h.advance(h.env.timings.stallLimit);
    EXPECT_TRUE(c.control->closed);
    EXPECT_EQ(h.registry.live(), 0);
  }
}

TEST_F(InvoiceSocketTest, LastAccessDateOfAStampTable) {
  auto client = connect();
  // The name after the token is looked up as LastAccessedABC followed by the name, so "" maps to
  // the bare LastAccessedABC table.
  auto ask = [&](const char* name) { return exchange(*client, QByteArray("@@GetDateDetailsSI@@") + name); };
  // No summary database: the answer says so, and no file is made for it.
  EXPECT_EQ(ask("Stamp"), "@@DateTimeDetailsAccess@@ ");
  // Before the summary database exists, the answer is the token plus one blank, and the database
  // file is still absent afterwards.
  EXPECT_FALSE(QFileInfo::exists(f.protocol->PathOf(database::FileOpeners::SvrSumSI())));

  stampTable(QStringLiteral("LastAccessedABCStamp"),
             {QStringLiteral("  06 03 2024 10:15:00 "), QStringLiteral("07 03 2024 08:00:00")});
  stampTable(QStringLiteral("LastAccessedABCEmpty"), {});
  stampTable(QStringLiteral("LastAccessedABCNull"), {QString(), QStringLiteral("07 03 2024 08:00:00")});
  stampTable(QStringLiteral("LastAccessedABC"), {QStringLiteral("01 01 2024 00:00:00")});
  const QStringList tables = summaryTables();
  struct Case {
    const char* name;
    QByteArray reply;
  };
  // The name is trimmed and matched in any letter case, and only the first row's stamp is used,
  // trimmed. An empty table, a Null first row (even with a value in the second), a missing table,
  // and a name holding quotes, blanks or a semicolon all give the token plus one blank.
  const Case cases[] = {
      {"Stamp", "@@DateTimeDetailsAccess@@06 03 2024 10:15:00"},
      {"   Stamp  ", "@@DateTimeDetailsAccess@@06 03 2024 10:15:00"},
      {"stamp", "@@DateTimeDetailsAccess@@06 03 2024 10:15:00"},  // table names match in any case
      {"", "@@DateTimeDetailsAccess@@01 01 2024 00:00:00"},
      {"Empty", "@@DateTimeDetailsAccess@@ "},
      {"Null", "@@DateTimeDetailsAccess@@ "},
      {"Missing", "@@DateTimeDetailsAccess@@ "},
      {"Stamp' Or '1'='1", "@@DateTimeDetailsAccess@@ "},
      {"1 Or 1=1", "@@DateTimeDetailsAccess@@ "},
      {"Sta mp", "@@DateTimeDetailsAccess@@ "},
      {"Stamp;DROP", "@@DateTimeDetailsAccess@@ "},
  };
  for (const Case& c : cases) EXPECT_EQ(ask(c.name), c.reply) << c.name;
  // The list taken before the lookups is compared, so no lookup may create a table.
  EXPECT_EQ(summaryTables(), tables);  // reads create nothing
}

TEST_F(InvoiceSocketTest, TheStampReplyIsResentEvery3701MsAndCarriesItsOwnRequestsStamp) {
  stampTable(QStringLiteral("LastAccessedABCFirst"), {QStringLiteral("01 02 2024 10:00:00")});
  stampTable(QStringLiteral("LastAccessedABCSecond"), {QStringLiteral("02 02 2024 11:00:00")});
  FakeClient a = fake();
  FakeClient b = fake();
  say(a, "@@GetDateDetailsSI@@First");
  say(b, "@@GetDateDetailsSI@@Second");
  // Just before one reply period there is still only the first write; at the period exactly, the
  // same reply is written a second time.
  h.advance(h.env.timings.replyPeriod - 1ms);
  ASSERT_EQ(a.control->writes.size(), 1);
  h.advance(1ms);
  ASSERT_EQ(a.control->writes.size(), 2);
  for (const QByteArray& sent : a.control->writes) {
    EXPECT_EQ(net::testing::ReplyTextOf(sent), "@@DateTimeDetailsAccess@@01 02 2024 10:00:00");
  }
  // Client b's latest write carries its own table's stamp, so each connection's reply keeps its
  // own request's table.
  EXPECT_EQ(net::testing::ReplyTextOf(b.control->writes.last()),
            "@@DateTimeDetailsAccess@@02 02 2024 11:00:00");
  // Reporting the send-complete to both lets their waits end normally rather than at the stall
  // limit.
  a.control->completeSend();
  b.control->completeSend();
  h.settle();
}

TEST_F(InvoiceSocketTest, TheStampTableNameBelongsToItsConnection) {
  FakeClient first = fake();
  const qint16 slot = first.slot();
  say(first, "@@GetDateDetailsSI@@Stamp");
  // The cast relies on this service's slots holding InvoiceSlotState. The reference stays on the
  // same slot object, so it can be read again after the slot is reused.
  auto& state = static_cast<net::InvoiceSlotState&>(service.slots().state(slot));
  EXPECT_EQ(state.AccessTableName, QStringLiteral("LastAccessedABCStamp"));
  first.control->peerClose();
  h.settle();
  FakeClient next = fake();
  ASSERT_EQ(next.slot(), slot);
  // By the time the next client has taken the slot, both the table name and the reply prefix of
  // the previous connection are empty.
  EXPECT_EQ(state.AccessTableName, QString());
  EXPECT_EQ(state.AccessReplyPrefix, QString());
}

// The steps show the rules for the info-server check. A wrong password answers @@WrongPassword@@
// and ignores markers. A right password answers @ACCEPTED@ and sets the mode to whether the
// maintenance marker appears anywhere in the rest, in any letter case. If the shutdown marker
// appears while the mode was already on, there is no reply and the end hook runs.
TEST_F(InvoiceSocketTest, InfoServerMarkersActOnlyWithTheRightPassword) {
  bool& mode = f.passwords.stealthOpenDataBase;
  auto client = connect();
  struct Step {
    const char* what;
    QByteArray command;
    QByteArray reply;  // empty: none
    bool modeAfter;
    int endsAfter;
  };
  const QByteArray shutdown = "$$CLOSEINFOSERVER$$";
  const QByteArray maintenance = "$$HIDDENMODE$$";
  const Step steps[] = {
      {"right password, no marker", InfoServer("Pass-5x"), "@ACCEPTED@", false, 0},
      {"wrong password, maintenance marker", InfoServer("pass-5x", maintenance), "@@WrongPassword@@", false,
       0},
      {"shutdown while the mode is off: answered, and the mode turned on",
       InfoServer("Pass-5x", shutdown + maintenance), "@ACCEPTED@", true, 0},
      {"wrong password, no marker: the mode stays", InfoServer("Other"), "@@WrongPassword@@", true, 0},
      {"wrong password, shutdown marker", InfoServer("Other", shutdown), "@@WrongPassword@@", true, 0},
      {"maintenance marker in another letter case, password with blanks",
       InfoServer("  Pass-5x", "$$hiddenMode$$"), "@ACCEPTED@", true, 0},
      {"right password, no marker: the mode turns off", InfoServer("Pass-5x"), "@ACCEPTED@", false, 0},
      {"the shutdown marker alone turns nothing on", InfoServer("Pass-5x", "x" + shutdown), "@ACCEPTED@",
       false, 0},
      {"on again", InfoServer("Pass-5x", "..." + maintenance + "..."), "@ACCEPTED@", true, 0},
      {"shutdown in any letter case while on: the end, no reply",
       InfoServer("Pass-5x", "$$closeInfoServer$$"),
       {},
       true,
       1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    client->send(s.command);
    if (s.reply.isEmpty()) {
      EXPECT_TRUE(client->expectSilence());
    } else {
      EXPECT_EQ(client->nextReply().value_or("<none>"), s.reply);
    }
    EXPECT_EQ(mode, s.modeAfter);
    EXPECT_EQ(ends, s.endsAfter);
  }
  // The switch is the one the data-file guard hands on.
  ASSERT_TRUE(openers.OpenFileTCP().ok());
  EXPECT_TRUE(f.library.StealthOpenDataBase);
}

TEST_F(InvoiceSocketTest, MarkersAreSettingsWithBuiltInDefaults) {
  platform::SettingsStore settings(f.folder.path());
  // With nothing stored, the markers are the built-in texts. A stored value replaces its marker
  // unless it is blank, as the maintenance case shows.
  const InfoServerMarkers builtIn = ReadInfoServerMarkers(settings);
  EXPECT_EQ(builtIn.shutdown, QStringLiteral("$$CLOSEINFOSERVER$$"));
  EXPECT_EQ(builtIn.maintenance, QStringLiteral("$$HIDDENMODE$$"));
  ASSERT_TRUE(settings.writeString(QStringLiteral("Server"), QString(),
                                   QStringLiteral("InfoServerShutdownMarker"),
                                   QStringLiteral("$$ENDTHESERVERNOWXY$$")));
  ASSERT_TRUE(settings.writeString(QStringLiteral("Server"), QString(),
                                   QStringLiteral("InfoServerMaintenanceMarker"), QStringLiteral("  ")));
  // Assigning the markers to serving after the table was built is enough for the next requests to
  // use them.
  serving.infoServer = ReadInfoServerMarkers(settings);
  EXPECT_EQ(serving.infoServer.shutdown, QStringLiteral("$$ENDTHESERVERNOWXY$$"));
  EXPECT_EQ(serving.infoServer.maintenance, QStringLiteral("$$HIDDENMODE$$"));  // a blank one keeps its text

  auto client = connect();
  EXPECT_EQ(exchange(*client, InfoServer("Pass-5x", "$$HIDDENMODE$$")), "@ACCEPTED@");
  // The mode is on from the request before, but the built-in shutdown text is no longer a marker,
  // so this is only accepted.
  EXPECT_EQ(exchange(*client, InfoServer("Pass-5x", "$$CLOSEINFOSERVER$$$$HIDDENMODE$$")), "@ACCEPTED@");
  EXPECT_EQ(ends, 0);
  // The new shutdown marker matches in another letter case: no reply, and the end hook runs once.
  client->send(InfoServer("Pass-5x", "$$endTheServerNowXY$$"));
  EXPECT_TRUE(client->expectSilence());
  EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace si::dispatch
