/*
 * Holds MainSI from a second engine so that the calendar window's load stops on its in-use
 * question. While that question is open, the test sends a server-master request and expects an
 * accepted reply. It then answers Retry and checks that the load finishes and makes the working
 * copies. HeldPrompter suspends each question until answer is called, and resumes the waiting
 * coroutine through the harness scheduler.
 */
#include <gtest/gtest.h>

#include <coroutine>

#include "calendar/calendar_tables.h"
#include "calendar/calendar_window_logic.h"
#include "calendar/master_world.h"
#include "platform/scripted_prompter.h"

namespace si::calendar {
namespace {

using platform::Button;
using testing::LockHolder;
using testing::MasterWorld;
using testing::Start;

// A prompter whose questions stay open until the test answers them, as a box on the screen does.
class HeldPrompter : public platform::ScriptedPrompter {
 public:
  explicit HeldPrompter(net::Scheduler& scheduler) : scheduler_(scheduler) {}

  // Records the question text, then suspends until answer stores a button and resumes this
  // coroutine.
  QCoro::Task<Button> ask(const platform::Prompt& prompt) override {
    asked.push_back(prompt.text);
    co_return co_await Open{*this};
  }
  bool open() const { return static_cast<bool>(waiter_); }
  void answer(Button button) {
    answer_ = button;
    // Taking the handle with exchange clears waiter_, so open() reports false once the question is
    // answered.
    scheduler_.resume(std::exchange(waiter_, nullptr));
  }

  QStringList asked;

 private:
  struct Open {
    HeldPrompter& p;
    // Returning false always suspends, which keeps the question open like a box on screen.
    bool await_ready() { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { p.waiter_ = waiter; }
    Button await_resume() { return p.answer_; }
  };
  net::Scheduler& scheduler_;
  std::coroutine_handle<> waiter_;
  Button answer_ = Button::Cancel;
};

// The server master answers while the calendar window waits on its in-use box; the window's own
// handle on MainSI, held across the box, then makes the working copies.
TEST(WindowAndMasterTest, AMasterRequestDuringAWindowBoxLeavesTheWindowsHandlesAlone) {
  MasterWorld w;
  w.load();
  HeldPrompter prompter(w.h.scheduler);
  CalendarWindowContext ctx{*w.files.f.protocol, prompter, w.realNow.date(), w.period, false, {}, Qt::Sunday};
  CalendarWindowLogic logic(ctx);
  auto other = std::make_unique<LockHolder>(w.files.f.protocol->PathOf(database::FileOpeners::MainSI()),
                                            w.files.f.protocol->passwords().sharedFilePassword());
  if (!other->holding()) GTEST_SKIP() << "cannot hold the file from a second engine";
  auto loaded = Start<CalendarWindowEnd>(w.h, [&logic] { return logic.load(); });
  // Pumps until the window's load is parked inside the in-use question.
  ASSERT_TRUE(w.h.pumpUntil([&] { return prompter.open(); }));
  ASSERT_EQ(prompter.asked,
            QStringList{"Somebody is openning QOV(R)-System Calender. Please close it to continue."});
  // Releases the second engine's hold so the retry can open the file.
  other.reset();

  auto client = w.client();
  ASSERT_TRUE(client);
  client->send("(INFOSERVER)");
  const auto reply = client->nextReply();
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->startsWith("@ACCEPTED@")) << reply->toStdString();
  // The master answered while the window's load was still pending.
  EXPECT_FALSE(loaded->has_value());

  prompter.answer(Button::Retry);
  ASSERT_TRUE(w.h.pumpUntil([&] { return loaded->has_value(); }));
  EXPECT_EQ(**loaded, CalendarWindowEnd::StaysOpen);
  dao::Database main = w.files.mainSI();
  EXPECT_TRUE(*main.tableExists(WorkingCopyName(2025)));
  // Only one question was asked, so the retry went through without asking again.
  EXPECT_EQ(prompter.asked.size(), 1) << "the retry made the copies";
}

}  // namespace
}  // namespace si::calendar
