#include "platform/scripted_prompter.h"

namespace si::platform {

void ScriptedPrompter::notify(const Prompt& prompt) {
  shown_.append(prompt);
}

QCoro::Task<QMessageBox::StandardButton> ScriptedPrompter::ask(const Prompt& prompt) {
  shown_.append(prompt);
  if (answers_.empty()) {
    ++unexpected_;
    co_return prompt.preselected;
  }
  const QMessageBox::StandardButton answer = answers_.front();
  answers_.pop_front();
  co_return answer;
}

void ScriptedPrompter::fatal(const Prompt& prompt) {
  shown_.append(prompt);
  throw FatalStop{prompt};
}

}  // namespace si::platform
