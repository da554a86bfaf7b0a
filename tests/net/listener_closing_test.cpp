/*
 * Tests how a family's requests are held while the listener set closes its files, and the lock
 * that orders whoever closes them. HeldRequestsTest puts a report family and a server master
 * family in one ListenerSet. Requests arriving while held wait and then run in order from the
 * scheduler. The master is served during CloseAllConnectionAndFilesExceptMaster but held during
 * CloseAllConnectionAndFiles, and a client that leaves while held loses its requests. The lock
 * tests park each holder with a hand-written awaiter, so the test steps every release itself.
 */
#include <gtest/gtest.h>

#include "net/listener_closing_lock.h"
#include "net/listener_set.h"
#include "net/send.h"
#include "net_fixture.h"

namespace si::net::testing {
namespace {

// The report family and the server master's, both in one listener set, with a "@@Do@@" row each that
// notes what it served and a "@@Wait@@" row that waits for the client to take its reply.
class HeldRequestsTest : public NetTest {
 protected:
  HeldRequestsTest() {
    track(report.service);
    track(master.service);
    for (FamilyFixture* f : {&report, &master}) {
      f->table.request("@@Do@@", [this](ConnRef, QByteArray command) -> QCoro::Task<> {
        served << QString::fromLatin1(command);
        co_return;
      });
      f->table.request("@@Wait@@", [](ConnRef c, QByteArray) -> QCoro::Task<> {
        // The reply waits until the client takes it, so later requests of the same connection stay
        // queued behind it until completeSend.
        co_await acknowledgedSend(c, "W", ReplyPolicy(c, 3701ms));
      });
    }
    set.setReport(&report.service);
    set.setMaster(&master.service);
  }

  FamilyFixture report{h, ReportRules()};
  FamilyFixture master{h, ReportRules()};
  ListenerSet set;
  QStringList served;
};

TEST_F(HeldRequestsTest, RequestsWaitWhileTheFilesAreClosedAndGoOnInOrder) {
  FakeClient a = AdoptFake(report.service);
  set.CloseAllConnectionAndFilesExceptMaster();
  a.control->arrive(RequestFrame("@@Do@@1") + RequestFrame("@@Do@@2"));
  // Twice the stall limit passes while the requests are held; the connection must survive, so time
  // spent held is not counted as a stall.
  h.advance(h.env.timings.stallLimit * 2);
  EXPECT_TRUE(served.isEmpty());
  EXPECT_TRUE(a.connection->live()) << "waiting for the files is no stall";
  a.control->arrive(RequestFrame("@@Do@@3"));
  set.OpenAllConnections();
  // OpenAllConnections only schedules the held requests; they run at the next settle.
  EXPECT_TRUE(served.isEmpty()) << "they go on from the scheduler, not inside the reopening";
  h.settle();
  EXPECT_EQ(served, (QStringList{"@@Do@@1", "@@Do@@2", "@@Do@@3"}));
  EXPECT_FALSE(a.control->readingPaused);
}

TEST_F(HeldRequestsTest, AQueuedRequestDoesNotStartWhileHeld) {
  FakeClient a = AdoptFake(report.service);
  a.control->arrive(RequestFrame("@@Wait@@") + RequestFrame("@@Do@@queued"));
  h.settle();
  // Only the "W" reply is written; "@@Do@@queued" waits behind it, and the hold is set before
  // completeSend would let it start.
  ASSERT_EQ(a.control->writes.size(), 1);
  set.CloseAllConnectionAndFilesExceptMaster();
  a.control->completeSend();
  h.settle();
  EXPECT_TRUE(served.isEmpty());
  set.OpenAllConnections();
  h.settle();
  EXPECT_EQ(served, QStringList{"@@Do@@queued"});
}

TEST_F(HeldRequestsTest, TheMasterIsServedDuringAMoveAndHeldDuringABackup) {
  FakeClient m = AdoptFake(master.service);
  set.CloseAllConnectionAndFilesExceptMaster();
  m.control->arrive(RequestFrame("@@Do@@move"));
  h.settle();
  EXPECT_EQ(served, QStringList{"@@Do@@move"});
  set.OpenAllConnections();
  // Reopening and then closing with the master included switches from the move case to the backup
  // case.
  set.CloseAllConnectionAndFiles();
  m.control->arrive(RequestFrame("@@Do@@backup"));
  h.settle();
  EXPECT_EQ(served, QStringList{"@@Do@@move"});
  set.OpenAllConnections();
  h.settle();
  EXPECT_EQ(served, (QStringList{"@@Do@@move", "@@Do@@backup"}));
}

TEST_F(HeldRequestsTest, AClientLeavingWhileHeldIsForgotten) {
  FakeClient a = AdoptFake(report.service);
  FakeClient b = AdoptFake(report.service);
  set.CloseAllConnectionAndFilesExceptMaster();
  a.control->arrive(RequestFrame("@@Do@@a"));
  b.control->arrive(RequestFrame("@@Do@@b"));
  // a closes while its request is held, so after reopening only b's request runs.
  a.control->peerClose();
  set.OpenAllConnections();
  h.settle();
  EXPECT_EQ(served, QStringList{"@@Do@@b"});
}

// Runs `body` as an operation of the harness's scheduler.
void StartOp(test::NetHarness& h, std::function<QCoro::Task<>()> body) {
  OpInfo info;
  info.what = QStringLiteral("test");
  spawn(h.scheduler, h.registry, std::move(body), std::move(info));
}

TEST(ListenerClosingLockTest, HoldersFollowOneAnotherInTheOrderTheyAsked) {
  test::NetHarness h;
  ListenerClosingLock lock(h.scheduler);
  QStringList log;
  std::vector<std::coroutine_handle<>> parked;
  // Park suspends the operation and records its handle, so the holder releases its hold only when
  // the test resumes it.
  struct Park {
    std::vector<std::coroutine_handle<>>& parked;
    bool await_ready() { return false; }
    void await_suspend(std::coroutine_handle<> c) { parked.push_back(c); }
    void await_resume() {}
  };
  for (const QString& who : QStringList{"move", "backup", "import"}) {
    StartOp(h, [&, who]() -> QCoro::Task<> {
      ListenerClosingLock::Hold hold = co_await lock.acquire(who);
      log << who + " closes";
      co_await Park{parked};
      log << who + " opens";
    });
  }
  h.settle();
  EXPECT_EQ(log, QStringList{"move closes"});
  EXPECT_EQ(lock.holder(), QStringLiteral("move"));
  EXPECT_EQ(lock.waiting(), 2);
  // Each turn resumes the one parked holder; its hold ends with its body, and the next waiter
  // acquires, logs and parks, so exactly one handle is parked at the start of each turn.
  for (int turn = 0; turn < 3; ++turn) {
    ASSERT_EQ(parked.size(), 1u);
    const auto next = parked.front();
    parked.clear();
    h.scheduler.resume(next);
    h.settle();
  }
  EXPECT_EQ(log, (QStringList{"move closes", "move opens", "backup closes", "backup opens", "import closes",
                              "import opens"}));
  EXPECT_FALSE(lock.held());
  EXPECT_TRUE(lock.holder().isEmpty());
  // No live operation remains: all three bodies ran to the end.
  EXPECT_EQ(h.registry.live(), 0);
}

TEST(ListenerClosingLockTest, AReleasedHoldLetsTheNextInAndAMovedHoldReleasesOnce) {
  test::NetHarness h;
  ListenerClosingLock lock(h.scheduler);
  bool second = false;
  ListenerClosingLock::Hold kept;
  StartOp(h, [&]() -> QCoro::Task<> { kept = co_await lock.acquire(QStringLiteral("first")); });
  h.settle();
  ASSERT_TRUE(kept.holds());
  StartOp(h, [&]() -> QCoro::Task<> {
    ListenerClosingLock::Hold hold = co_await lock.acquire(QStringLiteral("second"));
    second = true;
  });
  h.settle();
  EXPECT_FALSE(second);
  // Moving empties kept; releasing the empty hold does nothing, and only releasing the moved hold
  // lets "second" acquire.
  ListenerClosingLock::Hold moved = std::move(kept);
  EXPECT_FALSE(kept.holds());
  kept.release();
  h.settle();
  EXPECT_FALSE(second) << "an emptied hold releases nothing";
  moved.release();
  h.settle();
  EXPECT_TRUE(second);
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace si::net::testing
