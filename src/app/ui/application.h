#pragma once

#include <QCoreApplication>

#include <functional>
#include <memory>

#include "platform/prompter.h"

namespace si::app::ui {

// With windows a QApplication; headless a QCoreApplication, so no display is needed. argc must
// outlive the application.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv, bool headless);

// With windows real message boxes; headless the boxes are logged and answered with their default
// button. shutdown runs before a fatal stop ends the process.
std::unique_ptr<platform::Prompter> MakePrompter(bool headless, std::function<void()> shutdown);

// Before the process ends without opening its windows: with windows, shows `prompt` in a message box and
// returns once the operator has closed it, the event loop running meanwhile; headless, returns at once
// (the log says it).
void ShowBeforeTheEnd(bool headless, const platform::Prompt& prompt);

}  // namespace si::app::ui
