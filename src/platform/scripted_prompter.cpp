/*
 * Test prompter: every prompt lands in shown_ first, questions take scripted answers front to
 * back, and fatal() throws FatalStop carrying the prompt instead of ending the process.
 */
#include "platform/scripted_prompter.h"

namespace si::platform {

void ScriptedPrompter::notify(const Prompt& prompt) {
  shown_.append(prompt);
}

QCoro::Task<Button> ScriptedPrompter::ask(const Prompt& prompt) {
  shown_.append(prompt);
  // When the script runs out, the question is counted in unexpected_ and answered with its
  // preselected button, so the awaiting code still gets an answer.
  if (answers_.empty()) {
    ++unexpected_;
    co_return prompt.preselected;
  }
  const Button answer = answers_.front();
  answers_.pop_front();
  co_return answer;
}

void ScriptedPrompter::fatal(const Prompt& prompt) {
  shown_.append(prompt);
  throw FatalStop{prompt};
}

}  // namespace si::platform
