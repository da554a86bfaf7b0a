#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "platform/headless_prompter.h"
#include "platform/scripted_prompter.h"

namespace si::platform {
namespace {

using Button = QMessageBox::StandardButton;

QCoro::Task<> Collect(QCoro::Task<Button> task, std::optional<Button>& out) {
  out = co_await std::move(task);
}

std::optional<Button> AskNow(Prompter& prompter, const Prompt& prompt) {
  std::optional<Button> answer;
  auto task = Collect(prompter.ask(prompt), answer);
  return answer;
}

Prompt Question(QMessageBox::StandardButtons buttons, Button preselected) {
  Prompt p;
  p.text = QStringLiteral("Do you want to continue ?");
  p.title = QStringLiteral("SI");
  p.icon = QMessageBox::Question;
  p.buttons = buttons;
  p.preselected = preselected;
  return p;
}

TEST(ScriptedPrompter, AnswersFromTheScriptAndCountsUnexpectedQuestions) {
  ScriptedPrompter prompter;
  prompter.script(QMessageBox::No);
  prompter.script(QMessageBox::Yes);
  const Prompt q = Question(QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);

  EXPECT_EQ(AskNow(prompter, q), QMessageBox::No);
  EXPECT_EQ(AskNow(prompter, q), QMessageBox::Yes);
  EXPECT_EQ(prompter.pendingAnswers(), 0);
  EXPECT_EQ(prompter.unexpected(), 0);

  EXPECT_EQ(AskNow(prompter, q), QMessageBox::Yes);
  EXPECT_EQ(prompter.unexpected(), 1);

  Prompt note;
  note.text = QStringLiteral("Connection refused");
  prompter.notify(note);
  prompter.beep();
  prompter.beep();
  ASSERT_EQ(prompter.shown().size(), 4);
  EXPECT_EQ(prompter.shown().back().text, note.text);
  EXPECT_EQ(prompter.beeps(), 2);
}

TEST(ScriptedPrompter, FatalThrowsInPlaceOfEnding) {
  ScriptedPrompter prompter;
  Prompt p;
  p.text = QStringLiteral("Unable to continue.");
  p.icon = QMessageBox::Critical;
  try {
    prompter.fatal(p);
    FAIL() << "fatal returned";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.prompt.text, p.text);
    EXPECT_EQ(stop.prompt.icon, QMessageBox::Critical);
  }
  ASSERT_EQ(prompter.shown().size(), 1);
}

TEST(HeadlessPrompter, AnswersThePreselectedButton) {
  HeadlessPrompter prompter;
  struct Case {
    QMessageBox::StandardButtons buttons;
    Button preselected;
    Button expected;
  };
  const Case cases[] = {
      {QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No},
      {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::Yes},
      {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel},
      // A preselection that is not among the buttons: the first of them.
      {QMessageBox::Yes | QMessageBox::No, QMessageBox::Ok, QMessageBox::Yes},
      {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::NoButton, QMessageBox::Retry},
      {QMessageBox::NoButton, QMessageBox::NoButton, QMessageBox::Ok},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AskNow(prompter, Question(c.buttons, c.preselected)), c.expected);
  }
}

TEST(HeadlessPrompterDeathTest, FatalLogsRunsTheShutdownAndExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Prompt p;
  p.text = QStringLiteral("Computer's Name is allowed 7 characters or lower.");
  p.icon = QMessageBox::Critical;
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
