/*
 * Tests customer lookups against a fake call-cycle server and the cost-method request to a fake
 * inventory server. LookupTest builds a FamilyService whose report connections run over fake
 * transports, with a dispatcher that routes nothing. Each lookup reads its code from the slot's
 * CustomerFields[0] and runs under Start with a copy of the LookupContext naming the fake servers'
 * ports. The fake servers are scripted before each lookup, and their received frames are checked:
 * a 40-byte header with the version and the context's password, then the request. A lookup ends as
 * found, not found (recorded through recordMissingCustomer) or no answer, and fills the 18
 * customer fields.
 */
#include <gtest/gtest.h>
#include <QTcpServer>

#include "calendar/master_world.h"
#include "net/family.h"
#include "net/family_service.h"
#include "net/sibling_lookups.h"
#include "support/fake_sibling_server.h"
#include "support/fake_transport.h"

namespace si::net {
namespace {

using namespace std::chrono_literals;
using calendar::testing::Pad;
using calendar::testing::Start;
using test::FakeSiblingServer;

// Routes no command and runs nothing immediately; the service is only needed to hold report
// connections.
class NoCommands : public CommandDispatcher {
 public:
  std::optional<Request> route(const ConnRef&, const QByteArray&) override { return std::nullopt; }
  bool immediate(const QByteArray&) const override { return false; }
};

// A customer record as the call-cycle server sends it: field k holds "F<k>" at its position, field 1
// the code.
QByteArray Record(const QByteArray& code) {
  // A 1320-byte blank record; each field is written from its 1-based position, so field 2 "F2"
  // starts at byte 20 and field 18 "F18" at byte 1200.
  QByteArray record(1320, ' ');
  const std::pair<int, int> places[] = {
      {1, 20},    {21, 25},   {1141, 20}, {71, 50},  {121, 50}, {171, 20}, {191, 20}, {211, 20}, {231, 20},
      {1061, 20}, {1081, 20}, {1101, 20}, {251, 20}, {271, 20}, {411, 20}, {481, 20}, {501, 20}, {1201, 120}};
  int k = 1;
  for (const auto& [position, width] : places) {
    const QByteArray value = k == 1 ? code : "F" + QByteArray::number(k);
    record.replace(position - 1, value.size(), value);
    ++k;
  }
  return record;
}

// The code a customer request asks for (after its two-digit length).
QByteArray CodeOf(const QByteArray& body) {
  // After the 40-byte frame header the request puts the code at offset 91: 15 + 15 + 2 + 17 + 20 +
  // 20 bytes, then the two-digit length.
  return body.mid(40 + 91);
}

class LookupTest : public ::testing::Test {
 protected:
  LookupTest() {
    // Both modules point at the local host; only the call-cycle entry carries a password, which
    // goes into the request body.
    moduleMap[kCallCycleModule] = {QStringLiteral("127.0.0.1"), QStringLiteral("cc-pw"), true};
    moduleMap[kInventoryModule] = {QStringLiteral("127.0.0.1"), QString(), true};
    lookups.callCyclePort = callCycle.listen();
    lookups.inventoryPort = inventory.listen();
    // Each missing customer is recorded as "slot:code".
    lookups.recordMissingCustomer = [this](qint16 slot, const QString& code) {
      missing << QStringLiteral("%1:%2").arg(slot).arg(code);
    };
  }
  ~LookupTest() override {
    // Outstanding operations must end before the connections close; one still live here fails the
    // test.
    EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
    service.closeAll();
    h.settle();
  }

  ConnRef report() {
    // The shared pointer is kept in connections so the connection lives as long as the fixture.
    auto connection = service.adopt(std::make_unique<test::FakeTransport>());
    connections.push_back(connection);
    return ConnRef(connection);
  }
  qint16 lookUp(const ConnRef& ref, const QString& code, bool reconnect = false) {
    auto result = start(ref, code, reconnect);
    EXPECT_TRUE(h.pumpUntil([&] { return result->has_value(); }));
    // -1 stands for a lookup that never finished.
    return result->value_or(-1);
  }
  std::shared_ptr<std::optional<qint16>> start(const ConnRef& ref, const QString& code,
                                               bool reconnect = false) {
    // The lookup takes its code from the slot's first customer field, so it is put there first.
    ref.as<ReportSlotState>().CustomerFields[0] = code;
    // The context is captured by copy, so later port changes reach only lookups started
    // afterwards.
    return Start<qint16>(h, [ref, reconnect, context = lookups] {
      return reconnect ? FindCustomerReconnect(ref, QStringLiteral("01"), context)
                       : FindCustomer(ref, QStringLiteral("01"), context);
    });
  }
  void answerFound() {
    // Echoes the asked code, trimmed, as field 1 of a full record.
    callCycle.answer(
        [](const QByteArray& body) { return "@@FindCustomer@@" + Record(CodeOf(body).trimmed()); });
  }
  static std::array<QString, 18> Found(const QString& code) {
    std::array<QString, 18> fields;
    fields[0] = code;
    for (int k = 2; k <= 18; ++k) fields[k - 1] = QStringLiteral("F%1").arg(k);
    return fields;
  }
  static std::array<QString, 18> NotAvailable(const QString& code = kNotAvailable) {
    std::array<QString, 18> fields;
    // Every field shows kNotAvailable except field 1, which keeps the given code.
    fields.fill(kNotAvailable);
    fields[0] = code;
    return fields;
  }

  test::NetHarness h;
  NoCommands commands;
  FamilyService service{h.env, ReportRules(), commands};
  std::vector<std::shared_ptr<Connection>> connections;
  ModuleMap moduleMap;
  QString password = QStringLiteral("Pass-5x");
  FakeSiblingServer callCycle{FakeSiblingServer::Role::CallCycle, QByteArray(test::NetHarness::kVersion)};
  FakeSiblingServer inventory{FakeSiblingServer::Role::Inventory, QByteArray(test::NetHarness::kVersion)};
  // The default ports given here are replaced by the fake servers' ports in the constructor.
  LookupContext lookups{h.env, moduleMap, password, kCallCyclePort, kInventoryPort, {}};
  QStringList missing;
};

TEST(LookupRequestTest, CustomerRequestLayout) {
  // Address and password are trimmed and padded to 15, then come "1 ", the tag, "$Division$" and
  // the division each padded to 20, the code's length in two digits and the code: 91 + 4 = 95
  // bytes.
  const QString request = FindCustomerRequest(" 127.0.0.1", "cc-pw ", "01", "C001");
  EXPECT_EQ(request, Pad("127.0.0.1", 15) + Pad("cc-pw", 15) + "1 " + "@@FINDCustomer:@@" +
                         Pad("$Division$", 20) + Pad("01", 20) + "04" + "C001");
  EXPECT_EQ(request.size(), 95);
  // With a 123-character code the length field holds "23", its last two digits.
  EXPECT_EQ(FindCustomerRequest("a", "b", "$General$", QString(123, 'X')).mid(89, 2), QStringLiteral("23"));
}

TEST_F(LookupTest, AFoundCustomerFillsTheFieldsByPositionAndTheConnectionIsReused) {
  const ConnRef ref = report();
  callCycle.accept().readFrame();
  answerFound();
  EXPECT_EQ(lookUp(ref, QStringLiteral("C001")), kLookupFound);
  EXPECT_EQ(ref.as<ReportSlotState>().CustomerFields, Found(QStringLiteral("C001")));
  const QByteArray first = callCycle.framesReceived().at(0);
  // Bytes 20 to 40 of the frame hold the context's password, not the module's.
  EXPECT_EQ(first.mid(20, 20), QByteArray("Pass-5x").leftJustified(20));
  EXPECT_EQ(first.mid(40), FindCustomerRequest("127.0.0.1", "cc-pw", "01", "C001").toLatin1());

  // The next outlet goes over the same connection; the code is asked trimmed, the server's spelling kept.
  callCycle.readFrame();
  callCycle.answer([](const QByteArray&) { return "@@FindCustomer@@" + Record("c002"); });
  EXPECT_EQ(lookUp(ref, QStringLiteral(" C002 ")), kLookupFound);
  // One accepted connection: the second lookup reused the first.
  EXPECT_EQ(callCycle.accepted(), 1);
  EXPECT_EQ(CodeOf(callCycle.framesReceived().at(1)), QByteArray("C002"));
  EXPECT_EQ(callCycle.framesReceived().at(1).mid(40 + 89, 2), QByteArray("04"));
  EXPECT_EQ(ref.as<ReportSlotState>().CustomerFields[0], QStringLiteral("c002"));

  // Trimmed of blanks only: a tab or a non-breaking space at an edge is part of the code.
  callCycle.readFrame();
  answerFound();
  // Only spaces are trimmed, so the tab and the 0xA0 byte stay in the code sent.
  EXPECT_EQ(lookUp(ref, QString::fromLatin1(" \tC003\xA0 ")), kLookupFound);
  EXPECT_EQ(CodeOf(callCycle.framesReceived().at(2)), QByteArray("\tC003\xA0"));
}

TEST_F(LookupTest, AnUnknownCustomerIsRecordedAndShownAsNotAvailable) {
  const ConnRef ref = report();
  // The not-found marker after the tag makes the lookup NotFound.
  callCycle.accept().readFrame().reply("@@FindCustomer@@@@NoFindCustomers@@");
  EXPECT_EQ(lookUp(ref, QStringLiteral("C404")), kLookupNotFound);
  EXPECT_EQ(ref.as<ReportSlotState>().CustomerFields, NotAvailable());
  EXPECT_EQ(missing, QStringList{QStringLiteral("%1:C404").arg(ref.slot())});
  EXPECT_EQ(ref.as<ReportSlotState>().LookupState, kLookupNotFound);
}

TEST_F(LookupTest, ALateAnswerLeavesNoPreviousOutletsDataUnderTheNewCode) {
  const ConnRef ref = report();
  callCycle.accept().readFrame();
  answerFound();
  ASSERT_EQ(lookUp(ref, QStringLiteral("C001")), kLookupFound);

  callCycle.readFrame();  // and no answer
  auto result = start(ref, QStringLiteral("C002"));
  ASSERT_TRUE(callCycle.waitDone());
  h.settle();
  // One millisecond before lookupAnswer the lookup still waits; at the limit it ends with no
  // answer.
  h.advance(h.env.timings.lookupAnswer - 1ms);
  EXPECT_FALSE(result->has_value());
  h.advance(1ms);
  ASSERT_TRUE(h.pumpUntil([&] { return result->has_value(); }));
  EXPECT_EQ(**result, kLookupNoAnswer);
  // The fields show not-available under the new code with nothing of C001's record left, and a
  // timeout is not recorded as missing.
  EXPECT_EQ(ref.as<ReportSlotState>().CustomerFields, NotAvailable(QStringLiteral("C002")));
  EXPECT_TRUE(missing.isEmpty());
}

TEST_F(LookupTest, ARefusedConnectionIsNoAnswer) {
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  lookups.callCyclePort = probe.serverPort();
  probe.close();
  const ConnRef ref = report();
  EXPECT_EQ(lookUp(ref, QStringLiteral("C001")), kLookupNoAnswer);
  EXPECT_EQ(ref.as<ReportSlotState>().CustomerFields, NotAvailable(QStringLiteral("C001")));
  EXPECT_TRUE(missing.isEmpty()) << "a socket error is not a missing customer";
}

TEST_F(LookupTest, APeerThatKeepsClosingIsAskedAgainWithinTheLimit) {
  const ConnRef ref = report();
  // Every connection is closed after its request; the lookup gives up after reconnectLimit + 1
  // connections.
  for (int i = 0; i <= h.env.timings.reconnectLimit; ++i) callCycle.accept().readFrame().closeClient();
  EXPECT_EQ(lookUp(ref, QStringLiteral("C001"), true), kLookupNoAnswer);
  EXPECT_EQ(callCycle.accepted(), h.env.timings.reconnectLimit + 1);

  // One close, then an answer: found over the new connection.
  callCycle.accept().readFrame().closeClient().accept().readFrame();
  // The second connection is answered, so the reconnecting lookup finds C007.
  answerFound();
  EXPECT_EQ(lookUp(ref, QStringLiteral("C007"), true), kLookupFound);
  EXPECT_EQ(ref.as<ReportSlotState>().CustomerFields[0], QStringLiteral("C007"));
}

TEST_F(LookupTest, TwoReportSlotsLookUpAtOnceAndEachGetsItsOwnCustomer) {
  const ConnRef a = report();
  const ConnRef b = report();
  ASSERT_NE(a.slot(), b.slot());
  // Two call-cycle servers, so that A's answer can be held back while B is answered.
  FakeSiblingServer other{FakeSiblingServer::Role::CallCycle, QByteArray(test::NetHarness::kVersion)};
  // Server A reads the request but gets no reply until answerFound below.
  callCycle.accept().readFrame();
  auto first = start(a, QStringLiteral("A-100"));
  // The first lookup keeps its copy of the old port; the second goes to other.
  lookups.callCyclePort = other.listen();
  other.accept().readFrame().answer(
      [](const QByteArray& body) { return "@@FindCustomer@@" + Record(CodeOf(body).trimmed()); });
  auto second = start(b, QStringLiteral("B-200"));
  ASSERT_TRUE(h.pumpUntil([&] { return second->has_value(); }));
  // B is answered while A still waits, so one slot's lookup does not hold up the other's.
  EXPECT_FALSE(first->has_value());
  answerFound();
  ASSERT_TRUE(h.pumpUntil([&] { return first->has_value(); }));
  EXPECT_EQ(**first, kLookupFound);
  EXPECT_EQ(**second, kLookupFound);
  EXPECT_EQ(a.as<ReportSlotState>().CustomerFields, Found(QStringLiteral("A-100")));
  EXPECT_EQ(b.as<ReportSlotState>().CustomerFields, Found(QStringLiteral("B-200")));
}

TEST_F(LookupTest, ALookUpEndsWithItsReportConnection) {
  const ConnRef ref = report();
  callCycle.accept().readFrame();  // never answers
  auto result = start(ref, QStringLiteral("C001"));
  ASSERT_TRUE(callCycle.waitDone());
  // Ending the report connection ends its lookup, which then never sets a result.
  connections.front()->end(EndReason::PeerClosed);
  EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
  EXPECT_FALSE(result->has_value()) << "the operation ended with its connection";
}

TEST_F(LookupTest, CostMethodFromTheInventoryServer) {
  struct Case {
    QByteArray reply;  // empty: the server is not there
    qint16 method;
    qint16 state;
  };
  // A numeric reply is taken as a whole number: " 2.5" gives 2 and an empty value 0. A number
  // outside 16 bits, an overflowing one, another tag or no server gives NotFound with method 0.
  const Case cases[] = {{"@@FindCOGSCalculationInfo@@3", 3, kLookupFound},
                        {"@@FindCOGSCalculationInfo@@ 2.5", 2, kLookupFound},
                        {"@@FindCOGSCalculationInfo@@", 0, kLookupFound},
                        {"@@FindCOGSCalculationInfo@@32768", 0, kLookupNotFound},
                        {"@@FindCOGSCalculationInfo@@-1e300", 0, kLookupNotFound},
                        {"@@FindCOGSCalculationInfo@@1E309", 0, kLookupNotFound},
                        {"@@SomethingElse@@", 0, kLookupNotFound},
                        {{}, 0, kLookupNotFound}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.constData());
    FakeSiblingServer server{FakeSiblingServer::Role::Inventory, QByteArray(test::NetHarness::kVersion)};
    if (c.reply.isEmpty()) {
      // The probe is destroyed at the end of this branch, so nothing listens on its port.
      QTcpServer probe;  // a port nobody listens on any more
      ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
      lookups.inventoryPort = probe.serverPort();
    } else {
      lookups.inventoryPort = server.listen();
      server.accept().readFrame().reply(c.reply);
    }
    qint16 method = -1;
    auto link = std::make_shared<OutgoingLink>(h.env, QByteArray());
    auto result = Start<qint16>(h, [&] { return RequestCOGSCalculationInfo(link, lookups, method); });
    ASSERT_TRUE(h.pumpUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, c.state);
    EXPECT_EQ(method, c.method);
    if (!c.reply.isEmpty()) {
      // The request body after the 40-byte header is only the tag.
      EXPECT_EQ(server.framesReceived().at(0).mid(40), QByteArray("@@COGSCalculationInfo@@"));
    }
  }
}

}  // namespace
}  // namespace si::net
