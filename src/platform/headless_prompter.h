#pragma once

#include <functional>

#include "platform/prompter.h"

namespace si::platform {

// Without a display: every box is written to the log (category "si.prompt") and answered with its
// preselected button (the first of its buttons when the preselected one is not among them). fatal()
// logs, runs the shutdown hook and ends the process with exit code 1.
class HeadlessPrompter : public Prompter {
 public:
  // shutdown runs before a fatal stop ends the process (may be empty).
  explicit HeadlessPrompter(std::function<void()> shutdown = {});
  void notify(const Prompt& prompt) override;
  QCoro::Task<Button> ask(const Prompt& prompt) override;
  [[noreturn]] void fatal(const Prompt& prompt) override;
  void beep() override;
  void setShutdown(std::function<void()> shutdown);

 private:
  std::function<void()> shutdown_;
};

}  // namespace si::platform
