/*
 * Chooses the Qt application class and the prompter type by the headless flag. It also shows one
 * last prompt that keeps the event loop running until the operator answers it.
 */
#include "app/ui/application.h"

#include <QApplication>
#include <QLoggingCategory>

#include <utility>

#include "platform/headless_prompter.h"
#include "platform/prompt_text.h"
#include "platform/ui/widget_prompter.h"

namespace si::app::ui {

namespace {
Q_LOGGING_CATEGORY(lcPrompt, "si.prompt")
}  // namespace

std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv, bool headless) {
  if (headless) return std::make_unique<QCoreApplication>(argc, argv);
  return std::make_unique<QApplication>(argc, argv);
}

std::unique_ptr<platform::Prompter> MakePrompter(bool headless, std::function<void()> shutdown) {
  if (headless) return std::make_unique<platform::HeadlessPrompter>(std::move(shutdown));
  return std::make_unique<platform::WidgetPrompter>(nullptr, std::move(shutdown));
}

void ShowBeforeTheEnd(bool headless, const platform::Prompt& prompt) {
  if (headless) return;
  // The box is the process's only window: the operator's answer ends the loop, not the box's closing.
  QApplication::setQuitOnLastWindowClosed(false);
  platform::WidgetPrompter prompter;
  bool closed = false;
  // The task runs at once up to its first suspension. If the answer arrives without suspending,
  // closed is already true and exec is skipped.
  const auto shown = [](platform::Prompter& asking, platform::Prompt shownPrompt,
                        bool& answered) -> QCoro::Task<> {
    (void)co_await asking.ask(shownPrompt);
    answered = true;
    QCoreApplication::exit(0);
  }(prompter, prompt, closed);
  qCInfo(lcPrompt).noquote() << platform::PromptLine(prompt) << "- shown until the operator closes it";
  if (!closed) (void)QCoreApplication::exec();
  // Quitting on the last window's close is turned back on for any later windows.
  QApplication::setQuitOnLastWindowClosed(true);
}

}  // namespace si::app::ui
