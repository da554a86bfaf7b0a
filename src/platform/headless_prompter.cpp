/*
 * Serves prompts without a display by logging them under "si.prompt". notify logs at critical or
 * warning level by icon, ask answers at once with DefaultAnswer, and fatal hands over to
 * EndProcessAfterShutdown.
 */
#include "platform/headless_prompter.h"

#include <QLoggingCategory>

#include "platform/prompt_text.h"

namespace si::platform {

namespace {
Q_LOGGING_CATEGORY(lcPrompt, "si.prompt")
}  // namespace

HeadlessPrompter::HeadlessPrompter(std::function<void()> shutdown) : shutdown_(std::move(shutdown)) {}

// A later fatal stop runs the hook set last.
void HeadlessPrompter::setShutdown(std::function<void()> shutdown) {
  shutdown_ = std::move(shutdown);
}

void HeadlessPrompter::notify(const Prompt& prompt) {
  if (prompt.icon == Icon::Critical) {
    qCCritical(lcPrompt).noquote() << PromptLine(prompt);
  } else {
    qCWarning(lcPrompt).noquote() << PromptLine(prompt);
  }
}

QCoro::Task<Button> HeadlessPrompter::ask(const Prompt& prompt) {
  const Button answer = DefaultAnswer(prompt);
  // The chosen button is logged with the prompt, so the log shows how each box was answered.
  qCWarning(lcPrompt).noquote() << PromptLine(prompt) << "-> answered" << ButtonName(answer);
  co_return answer;
}

void HeadlessPrompter::fatal(const Prompt& prompt) {
  qCCritical(lcPrompt).noquote() << PromptLine(prompt);
  // Does not return: the hook runs, then the process exits with code 1.
  EndProcessAfterShutdown(shutdown_);
}

void HeadlessPrompter::beep() {
  qCInfo(lcPrompt) << "beep";
}

}  // namespace si::platform
