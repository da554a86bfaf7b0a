#pragma once

#include <QList>

#include <deque>

#include "platform/prompter.h"

namespace si::platform {

// For tests: records every prompt; answers questions from a script in order, at once; a question with
// no scripted answer left is a test failure (counted in unexpected(), answered with its preselected
// button). fatal() throws FatalStop.
class ScriptedPrompter : public Prompter {
 public:
  void script(Button answer) { answers_.push_back(answer); }
  void notify(const Prompt& prompt) override;
  QCoro::Task<Button> ask(const Prompt& prompt) override;
  [[noreturn]] void fatal(const Prompt& prompt) override;
  void beep() override { ++beeps_; }

  const QList<Prompt>& shown() const { return shown_; }
  int beeps() const { return beeps_; }
  int unexpected() const { return unexpected_; }
  int pendingAnswers() const { return static_cast<int>(answers_.size()); }

 private:
  QList<Prompt> shown_;
  std::deque<Button> answers_;
  int beeps_ = 0;
  int unexpected_ = 0;
};

}  // namespace si::platform
