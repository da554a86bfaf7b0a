#pragma once

#include <QString>

#include <functional>

#include "platform/prompter.h"

// How prompts read in the log.
namespace si::platform {

// "Ok", "Yes", "Cancel", ...; "NoButton" for none.
QString ButtonName(Button button);

// The button a box without an operator answers with: the preselected one when it is among the
// buttons, else the first of the buttons in Button's order, else Ok.
Button DefaultAnswer(const Prompt& prompt);

// One line for the log: the title, then the text with line breaks shown as " / ".
QString PromptLine(const Prompt& prompt);

// The end of a fatal stop: runs the shutdown hook (closing listeners and databases; a failure in it is
// only logged, the process ends all the same), flushes the output and ends with exit code 1.
[[noreturn]] void EndProcessAfterShutdown(const std::function<void()>& shutdown);

}  // namespace si::platform
