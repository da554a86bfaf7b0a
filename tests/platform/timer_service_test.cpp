/*
 * Checks both timer service implementations. VirtualTimerService keeps its own clock: advance
 * moves it forward, firing every due timer at its exact instant in deadline order, with a tie
 * going to the timer scheduled earlier, and drain runs once per firing in these cases.
 * QtTimerService wraps real Qt timers, so its tests pump the event loop until the firings arrive.
 * Timers come from make with a handler, are started with a period and repeat until stopped.
 */
#include "platform/timer_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <string>
#include <utility>
#include <vector>

#include "support/event_pump.h"
#include "support/virtual_timer_service.h"

namespace si::platform {
namespace {

using std::chrono::milliseconds;

TEST(VirtualTimerService, FiresTimersInDeadlineOrderAtTheirOwnInstants) {
  test::VirtualTimerService service;
  const auto start = service.now();
  std::vector<std::pair<char, long long>> fired;
  // Returns a handler that logs the timer's name and the virtual milliseconds elapsed since start.
  auto record = [&](char name) {
    return [&, name] {
      fired.emplace_back(name, std::chrono::duration_cast<milliseconds>(service.now() - start).count());
    };
  };
  int drains = 0;
  service.drain = [&] { ++drains; };
  auto a = service.make(record('A'));
  auto b = service.make(record('B'));
  a->start(milliseconds(300));
  b->start(milliseconds(500));

  // A repeats every 300 ms and B every 500 ms, so up to 1499 they fire at 300, 500, 600, 900, 1000
  // and 1200; the clock stops at each deadline rather than jumping straight to the end.
  service.advance(milliseconds(1499));
  const std::vector<std::pair<char, long long>> expected = {{'A', 300}, {'B', 500},  {'A', 600},
                                                            {'A', 900}, {'B', 1000}, {'A', 1200}};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(drains, 6);
  EXPECT_EQ(service.now() - start, milliseconds(1499));

  // Both are due at 1500: B was scheduled first (at 1000, A at 1200).
  fired.clear();
  service.advance(milliseconds(1));
  const std::vector<std::pair<char, long long>> tie = {{'B', 1500}, {'A', 1500}};
  EXPECT_EQ(fired, tie);

  b->stop();
  EXPECT_FALSE(b->isActive());
  EXPECT_TRUE(a->isActive());
  fired.clear();
  service.advance(milliseconds(600));
  // After its stop B stays silent, while A keeps its period and fires at 1800 and 2100 within the
  // 600 ms that end at 2100.
  const std::vector<std::pair<char, long long>> afterStop = {{'A', 1800}, {'A', 2100}};
  EXPECT_EQ(fired, afterStop);
}

TEST(VirtualTimerService, HandlersMayRestartStopOrDestroyTheirTimer) {
  test::VirtualTimerService service;
  int restarted = 0;
  std::unique_ptr<Timer> restarting;
  restarting = service.make([&] {
    ++restarted;
    restarting->start(milliseconds(1000));  // a new, longer period from this instant
  });
  restarting->start(milliseconds(100));

  int once = 0;
  std::unique_ptr<Timer> selfDestroying;
  selfDestroying = service.make([&] {
    ++once;
    selfDestroying.reset();
  });
  selfDestroying->start(milliseconds(50));

  int late = 0;
  std::unique_ptr<Timer> startedLater = service.make([&] { ++late; });
  std::unique_ptr<Timer> starter = service.make([&] {
    startedLater->start(milliseconds(10));
    starter->stop();
  });
  starter->start(milliseconds(20));

  // Within 1100 ms, selfDestroying fires at 50 and is gone. restarting fires at 100 and again at
  // 1100 under its new 1000 ms period. starter fires at 20 and starts startedLater, which fires
  // every 10 ms from 30 through 1100, giving (1100 - 30) / 10 + 1 = 108 firings.
  service.advance(milliseconds(1100));
  EXPECT_EQ(once, 1);
  EXPECT_EQ(restarted, 2);  // at 100 and 1100
  EXPECT_EQ(late, 108);     // every 10 ms from 30 to 1100
  EXPECT_FALSE(starter->isActive());
}

TEST(VirtualTimerService, TimersOutlivingTheServiceAreInert) {
  std::unique_ptr<Timer> timer;
  {
    test::VirtualTimerService service;
    timer = service.make([] {});
    timer->start(milliseconds(5));
    EXPECT_TRUE(timer->isActive());
  }
  // Destroying the service leaves the timer inactive, and the start and stop calls that follow
  // must have no effect.
  EXPECT_FALSE(timer->isActive());
  timer->start(milliseconds(5));
  timer->stop();
}

// Real Qt timers: wait for the firings themselves, bounded.
template <typename Done>
bool ProcessEventsUntil(Done done) {
  QElapsedTimer elapsed;
  elapsed.start();
  // Each wait blocks for events at most 50 ms, the loop gives up after kArrivalBoundMs, and the
  // final call reports whether the condition was met.
  while (!done() && elapsed.elapsed() < test::kArrivalBoundMs)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return done();
}

TEST(QtTimerService, RepeatsUntilStopped) {
  QtTimerService service;
  int count = 0;
  auto timer = service.make([&] { ++count; });
  EXPECT_FALSE(timer->isActive());
  timer->start(milliseconds(1));
  EXPECT_TRUE(timer->isActive());
  // Three firings show that the timer repeats rather than firing only once.
  ASSERT_TRUE(ProcessEventsUntil([&] { return count >= 3; }));
  timer->stop();
  EXPECT_FALSE(timer->isActive());
}

TEST(QtTimerService, AHandlerMayDestroyItsOwnTimer) {
  QtTimerService service;
  int count = 0;
  std::unique_ptr<Timer> timer;
  timer = service.make([&] {
    ++count;
    // The handler destroys the very timer that is running it.
    timer.reset();
  });
  timer->start(milliseconds(1));
  ASSERT_TRUE(ProcessEventsUntil([&] { return timer == nullptr; }));
  // Let the deferred deletion run; a second firing would have counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace si::platform
