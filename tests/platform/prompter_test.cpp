/*
 * Checks the two prompters that need no user behind the Prompter interface. ScriptedPrompter
 * answers from a queue of scripted buttons, records every prompt it shows, and counts beeps and
 * any questions asked once the queue is empty; its fatal throws FatalStop. HeadlessPrompter
 * answers with the preselected button, or with the first offered one, and logs each question with
 * its answer. On fatal it logs, runs its shutdown callback and exits with code 1.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "platform/headless_prompter.h"
#include "platform/scripted_prompter.h"
#include "support/warning_log.h"

namespace si::platform {
namespace {

// Awaits the prompter's task and stores the answer, so the caller can see whether the task
// completed.
QCoro::Task<> Collect(QCoro::Task<Button> task, std::optional<Button>& out) {
  out = co_await std::move(task);
}

std::optional<Button> AskNow(Prompter& prompter, const Prompt& prompt) {
  std::optional<Button> answer;
  // The answer is read as soon as ask returns, so only a prompter that answers without suspending
  // yields a value; otherwise the optional stays empty.
  auto task = Collect(prompter.ask(prompt), answer);
  return answer;
}

Prompt Question(Buttons buttons, Button preselected) {
  Prompt p;
  p.text = QStringLiteral("Do you want to continue ?");
  p.title = QStringLiteral("SI");
  p.icon = Icon::Question;
  p.buttons = buttons;
  p.preselected = preselected;
  return p;
}

TEST(ScriptedPrompter, AnswersFromTheScriptAndCountsUnexpectedQuestions) {
  ScriptedPrompter prompter;
  prompter.script(Button::No);
  prompter.script(Button::Yes);
  const Prompt q = Question(Button::Yes | Button::No, Button::Yes);

  EXPECT_EQ(AskNow(prompter, q), Button::No);
  EXPECT_EQ(AskNow(prompter, q), Button::Yes);
  EXPECT_EQ(prompter.pendingAnswers(), 0);
  EXPECT_EQ(prompter.unexpected(), 0);

  // With the script used up, the preselected Yes is given and the question counts as unexpected.
  EXPECT_EQ(AskNow(prompter, q), Button::Yes);
  EXPECT_EQ(prompter.unexpected(), 1);

  Prompt note;
  note.text = QStringLiteral("Connection refused");
  prompter.notify(note);
  prompter.beep();
  prompter.beep();
  // The three questions and the notification are recorded; beeps are counted separately and add no
  // entry.
  ASSERT_EQ(prompter.shown().size(), 4);
  EXPECT_EQ(prompter.shown().back().text, note.text);
  EXPECT_EQ(prompter.beeps(), 2);
}

TEST(ScriptedPrompter, FatalThrowsInPlaceOfEnding) {
  ScriptedPrompter prompter;
  Prompt p;
  p.text = QStringLiteral("Unable to continue.");
  p.icon = Icon::Critical;
  try {
    prompter.fatal(p);
    FAIL() << "fatal returned";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.prompt.text, p.text);
    EXPECT_EQ(stop.prompt.icon, Icon::Critical);
  }
  ASSERT_EQ(prompter.shown().size(), 1);
}

TEST(HeadlessPrompter, AnswersThePreselectedButtonAndLogsItsName) {
  HeadlessPrompter prompter;
  struct Case {
    Buttons buttons;
    Button preselected;
    Button expected;
    const char* logged;
  };
  // The fallback follows the button values, not the order in which they were combined: Cancel | Ok
  // answers Ok, and a prompt offering no buttons also answers Ok.
  const Case cases[] = {
      {Button::Yes | Button::No, Button::No, Button::No, "No"},
      {Button::Yes | Button::No, Button::Yes, Button::Yes, "Yes"},
      {Button::Ok | Button::Cancel, Button::Cancel, Button::Cancel, "Cancel"},
      // A preselection that is not among the buttons: the first of them.
      {Button::Yes | Button::No, Button::Ok, Button::Yes, "Yes"},
      {Button::Retry | Button::Cancel, Button::NoButton, Button::Retry, "Retry"},
      {Button::Cancel | Button::Ok, Button::NoButton, Button::Ok, "Ok"},
      {Button::NoButton, Button::NoButton, Button::Ok, "Ok"},
  };
  for (const Case& c : cases) {
    test::WarningLog log;
    EXPECT_EQ(AskNow(prompter, Question(c.buttons, c.preselected)), c.expected);
    EXPECT_EQ(
        log.lines(),
        QStringList{QStringLiteral("si.prompt: SI: Do you want to continue ? -> answered ") + c.logged});
  }
}

TEST(HeadlessPrompterDeathTest, FatalLogsRunsTheShutdownAndExitsWithOne) {
  // The threadsafe style runs the death test in a freshly started copy of the test binary instead
  // of forking a process that already has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Prompt p;
  p.text = QStringLiteral("Computer's Name is allowed 7 characters or lower.");
  p.icon = Icon::Critical;
  // The pattern requires the logged text before the callback's output, so the shutdown runs only
  // after the message has been logged.
  EXPECT_EXIT(
      {
        HeadlessPrompter prompter([] { std::fputs("listeners closed\n", stderr); });
        prompter.fatal(p);
      },
      ::testing::ExitedWithCode(1),
      "si.prompt: Computer's Name is allowed 7 characters or lower\\.(.|\n)*listeners closed");
}

}  // namespace
}  // namespace si::platform
