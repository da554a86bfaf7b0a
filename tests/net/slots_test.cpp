/*
 * Tests slot allocation and the state shared across a slot's owners. SlotTable hands out the
 * lowest free slot with a new generation, grows capacity in steps, and keeps some per-slot values
 * across reconnects while resetting the stream fields. The counters panel follows the number of
 * slots in use. An operation whose client left must not act on the slot's next owner. ListenerSet
 * stops, holds, reopens and releases the listeners in fixed orders. SlotsTest builds a
 * report-family fixture tracked by the harness.
 */
#include <gtest/gtest.h>

#include "net/errors.h"
#include "net/listener_set.h"
#include "net/send.h"
#include "net_fixture.h"

namespace si::net::testing {
namespace {

class SlotsTest : public NetTest {
 protected:
  SlotsTest() { track(family.service); }
  FamilyFixture family{h, ReportRules()};
};

TEST_F(SlotsTest, LowestFreeSlotIsTakenAndCountersFollow) {
  std::vector<FakeClient> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(AdoptFake(family.service));
  SlotTable& slots = family.service.slots();
  EXPECT_EQ(clients[2].slot(), 3);
  EXPECT_EQ(slots.slotCount(), 3);
  // Capacity grows in steps of five, so three slots in use give a capacity of 5 and six give 10.
  EXPECT_EQ(slots.inUseCapacity(), 5);
  EXPECT_EQ(h.counters.panel(Family::Report).caption, QString("3"));
  EXPECT_TRUE(h.counters.panel(Family::Report).alert);

  clients[1].control->peerClose();
  EXPECT_EQ(slots.state(2).InUseFlag, 0);
  EXPECT_EQ(h.counters.panel(Family::Report).caption, QString("2"));
  // The freed slot 2 is the lowest free one, so it is reused. Its higher generation tells the new
  // connection apart from the one that left.
  const FakeClient next = AdoptFake(family.service);
  EXPECT_EQ(next.slot(), 2);
  EXPECT_EQ(slots.slotCount(), 3);
  EXPECT_GT(next.connection->generation(), clients[1].connection->generation());

  for (int i = 0; i < 3; ++i) clients.push_back(AdoptFake(family.service));
  EXPECT_EQ(clients.back().slot(), 6);
  EXPECT_EQ(slots.inUseCapacity(), 10);
}

// With all 32767 slots in use the next accept is refused; a slot freed then is taken again.
TEST(SlotTableTest, WithEverySlotInUseTheNextAcceptIsRefused) {
  SlotTable slots(Family::Transaction, [] { return std::unique_ptr<SlotState>(new TransactionSlotState); });
  int taken = 0;
  while (slots.acquire(slots.nextGeneration()) == taken + 1) ++taken;
  ASSERT_EQ(taken, SlotTable::kMaxSlot);
  EXPECT_EQ(slots.acquire(slots.nextGeneration()), std::nullopt);
  EXPECT_EQ(slots.inUseCount(), SlotTable::kMaxSlot);
  // Releasing one slot makes room for exactly one more acquire, which returns that same number.
  slots.release(7);
  EXPECT_EQ(slots.acquire(slots.nextGeneration()), std::optional<qint16>(7));
  EXPECT_EQ(slots.acquire(slots.nextGeneration()), std::nullopt);
}

TEST_F(SlotsTest, CloseClearsTheAlertWhenNoneIsLeftAndAnErrorDoesNot) {
  FakeClient a = AdoptFake(family.service);
  a.control->peerClose();
  // With no connection left after a normal close, the caption is "0" and the alert clears.
  EXPECT_EQ(h.counters.panel(Family::Report).caption, QString("0"));
  EXPECT_FALSE(h.counters.panel(Family::Report).alert);
  FakeClient b = AdoptFake(family.service);
  // An error close also brings the count to 0 but keeps the alert set, and it writes 5 into
  // SendState and the three report acknowledgement fields.
  b.control->fail();
  EXPECT_EQ(h.counters.panel(Family::Report).caption, QString("0"));
  EXPECT_TRUE(h.counters.panel(Family::Report).alert);
  const SlotState& s = family.service.slots().state(1);
  EXPECT_EQ(s.SendState, 5);
  EXPECT_EQ(s.AckStateReport, 5);
  EXPECT_EQ(s.AckStateAR, 5);
  EXPECT_EQ(s.AckStateSA, 5);
}

TEST_F(SlotsTest, InvoicePanelKeepsTheLeadingBlank) {
  FamilyFixture invoice(h, InvoiceRules());
  FakeClient a = AdoptFake(invoice.service);
  EXPECT_EQ(h.counters.panel(Family::Invoice).caption, QString(" 1"));
  invoice.service.closeAll();
}

TEST_F(SlotsTest, GrowthOnlyEnlarges) {
  SlotTable& slots = family.service.slots();
  // grow(n) sets the bound to n + 1 and never lowers it. Existing states, such as slot 11's text,
  // are kept.
  slots.grow(10);
  EXPECT_EQ(slots.grownBound(), 11);
  slots.state(11).LastErrorText = "kept";
  slots.grow(5);
  EXPECT_EQ(slots.grownBound(), 11);
  slots.grow(12);
  EXPECT_EQ(slots.grownBound(), 13);
  EXPECT_EQ(slots.state(11).LastErrorText, QString("kept"));
  // Slots made by growth are taken in order by accepts.
  EXPECT_EQ(AdoptFake(family.service).slot(), 1);
}

TEST_F(SlotsTest, ValuesSurviveAReconnectButStreamFieldsReset) {
  FamilyFixture trn(h, TransactionRules());
  FakeClient a = AdoptFake(trn.service);
  auto& s = trn.service.slots().state(1);
  auto& t = static_cast<TransactionSlotState&>(s);
  t.CurrentConfirmNumber = 42;
  t.SavedRequest = "request";
  s.AckNumber = 9;
  s.SentCount = 3;
  s.extension<QString>() = "handle";
  a.control->peerClose();
  FakeClient b = AdoptFake(trn.service);
  ASSERT_EQ(b.slot(), 1);
  // The same state object serves the new owner: transaction fields and extensions carry over,
  // while AckNumber, SentCount and SendState start at 0.
  EXPECT_EQ(t.CurrentConfirmNumber, 42);
  EXPECT_EQ(t.SavedRequest, QByteArray("request"));
  EXPECT_EQ(s.extension<QString>(), QString("handle"));
  EXPECT_EQ(s.AckNumber, 0);
  EXPECT_EQ(s.SentCount, 0);
  EXPECT_EQ(s.SendState, 0);
  trn.service.closeAll();
}

TEST_F(SlotsTest, AnOperationWhoseClientLeftTouchesNothingOfTheNext) {
  bool unwound = false;
  family.table.request("@@Go@@", [&](ConnRef c, QByteArray) -> QCoro::Task<> {
    try {
      co_await acknowledgedSend(c, "FIRST", ReplyPolicy(c, 3701ms));
      c.state().LastErrorText = "written after the wait";
    } catch (const ConnectionGone&) {
      unwound = true;
      throw;
    }
  });
  FakeClient a = AdoptFake(family.service);
  a.control->arrive(RequestFrame("@@Go@@"));
  h.settle();
  a.control->peerClose();
  // The next client is accepted into the slot before the old operation resumes.
  FakeClient b = AdoptFake(family.service);
  ASSERT_EQ(b.slot(), a.slot());
  // Marks the slot's send state as changed under the new owner. The old operation's wait must not
  // take this as its own completion.
  family.service.slots().state(1).SendState = 1;
  family.service.slots().state(1).changed();
  h.advance(3701ms * 2);
  // When it resumes, the old operation gets ConnectionGone. It writes nothing to b and does not
  // reach the LastErrorText line.
  EXPECT_TRUE(unwound);
  EXPECT_TRUE(b.control->writes.isEmpty());
  EXPECT_TRUE(family.service.slots().state(1).LastErrorText.isEmpty());
  EXPECT_EQ(h.registry.live(), 0);
}

// Listener controls that record what was done to them.
struct RecordingListener : ListenerControl {
  RecordingListener(QStringList& log, QString name) : log(log), name(std::move(name)) {}
  void stopListening() override { log << "stop " + name; }
  // Returns true so the reopen counts as a success.
  bool listenAgain() override {
    log << "listen " + name;
    return true;
  }
  void holdRequests(bool held) override { log << (held ? "hold " : "release ") + name; }
  QStringList& log;
  QString name;
};

TEST(ListenerSetTest, StopOpenAndCloseAllInTheirOrder) {
  QStringList log;
  RecordingListener master(log, "master"), report(log, "report"), invoice(log, "invoice"), trn(log, "trn");
  FileHooks hooks;
  hooks.closeAllDatabases = [&] { log << "close databases"; };
  hooks.rebuildLocalSettings = [&] { log << "rebuild local settings"; };
  ListenerSet set(hooks);
  set.setMaster(&master);
  set.setReport(&report);
  set.setInvoice(&invoice);
  set.setTransaction(&trn);

  set.StopListening();
  // StopListening stops master last.
  EXPECT_EQ(log, (QStringList{"stop report", "stop invoice", "stop trn", "stop master"}));
  log.clear();
  set.OpenAllConnections();
  // Every listener listens again before any held requests are released.
  EXPECT_EQ(log, (QStringList{"listen master", "listen report", "listen invoice", "listen trn",
                              "release master", "release report", "release invoice", "release trn"}));
  log.clear();
  set.CloseAllConnectionAndFiles();
  // Each listener is stopped and held in turn, starting with master. Then the databases close and
  // the local settings are rebuilt.
  EXPECT_EQ(log, (QStringList{"stop master", "hold master", "stop report", "hold report", "stop invoice",
                              "hold invoice", "stop trn", "hold trn", "close databases",
                              "rebuild local settings"}));
  log.clear();
  set.CloseAllConnectionAndFilesExceptMaster();
  // Master is skipped, and the local settings are not rebuilt.
  EXPECT_EQ(log, (QStringList{"stop report", "hold report", "stop invoice", "hold invoice", "stop trn",
                              "hold trn", "close databases"}));
}

TEST_F(SlotsTest, ListenersStopAndStartAgainWhileClientsStayConnected) {
  ASSERT_TRUE(family.service.listen(0, QHostAddress::LocalHost));
  const quint16 port = family.service.port();
  family.table.request("@@Ping@@", [](ConnRef c, QByteArray) -> QCoro::Task<> {
    co_await acknowledgedSend(c, "PONG", ReplyPolicy(c, 3701ms));
  });
  auto a = h.client(port);
  ASSERT_TRUE(a);
  ListenerSet set;
  set.setReport(&family.service);
  // Existing connections stay open, but their requests are held. The ping therefore gets no answer
  // until OpenAllConnections releases it.
  set.CloseAllConnectionAndFilesExceptMaster();
  EXPECT_FALSE(family.service.isListening());
  a->send("@@Ping@@");
  EXPECT_TRUE(a->expectSilence()) << "the request waits while the files are closed";
  set.OpenAllConnections();
  EXPECT_EQ(a->nextReply(), QByteArray("PONG"));
  EXPECT_TRUE(family.service.isListening());
  // Re-listening reuses the same port and keeps the slot table, so the second client takes slot 2.
  EXPECT_EQ(family.service.port(), port);
  auto b = h.client(port);
  ASSERT_TRUE(b);
  b->send("@@Ping@@");
  EXPECT_EQ(b->nextReply(), QByteArray("PONG"));
  EXPECT_EQ(family.service.slots().slotCount(), 2);  // no reset on re-listen
}

TEST_F(SlotsTest, AListenerThatCannotListenRetries) {
  QTcpServer squatter;
  ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
  // The port is taken, so listen fails, and the service keeps retrying on a timer.
  EXPECT_FALSE(family.service.listen(squatter.serverPort(), QHostAddress::LocalHost));
  h.advance(5000ms);
  EXPECT_FALSE(family.service.isListening());
  EXPECT_FALSE(h.counters.panel(Family::Report).listening);
  const quint16 port = squatter.serverPort();
  squatter.close();
  // Once the port is free, the next retry listens on that same port and the panel shows listening.
  h.advance(5000ms);
  EXPECT_TRUE(family.service.isListening());
  EXPECT_TRUE(h.counters.panel(Family::Report).listening);
  EXPECT_EQ(family.service.port(), port);
}

}  // namespace
}  // namespace si::net::testing
