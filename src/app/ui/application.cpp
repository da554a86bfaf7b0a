#include "app/ui/application.h"

#include <QApplication>

#include <utility>

#include "platform/headless_prompter.h"
#include "platform/ui/widget_prompter.h"

namespace si::app::ui {

std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv, bool headless) {
  if (headless) return std::make_unique<QCoreApplication>(argc, argv);
  return std::make_unique<QApplication>(argc, argv);
}

std::unique_ptr<platform::Prompter> MakePrompter(bool headless, std::function<void()> shutdown) {
  if (headless) return std::make_unique<platform::HeadlessPrompter>(std::move(shutdown));
  return std::make_unique<platform::WidgetPrompter>(nullptr, std::move(shutdown));
}

}  // namespace si::app::ui
