/*
 * Formats prompts and buttons for the log and picks the answer for a box without an operator. The
 * kButtonNames table gives both the names and the order in which DefaultAnswer picks a first
 * button. EndProcessAfterShutdown ends a fatal stop.
 */
#include "platform/prompt_text.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <array>
#include <utility>

namespace si::platform {

namespace {

// In Button's order; the names are those the log has always shown.
constexpr std::array<std::pair<Button, const char*>, 5> kButtonNames = {{
    {Button::Ok, "Ok"},
    {Button::Yes, "Yes"},
    {Button::No, "No"},
    {Button::Retry, "Retry"},
    {Button::Cancel, "Cancel"},
}};

}  // namespace

QString ButtonName(Button button) {
  if (button == Button::NoButton) return QStringLiteral("NoButton");
  for (const auto& [value, name] : kButtonNames) {
    if (value == button) return QString::fromLatin1(name);
  }
  // A value outside the table, such as two buttons combined, prints as its hex code.
  return QStringLiteral("Button(0x%1)").arg(static_cast<uint>(button), 0, 16);
}

Button DefaultAnswer(const Prompt& prompt) {
  // A NoButton preselection, or one not among the buttons, falls through to the table order.
  if (prompt.preselected != Button::NoButton && prompt.buttons.testFlag(prompt.preselected)) {
    return prompt.preselected;
  }
  for (const auto& [value, name] : kButtonNames) {
    if (prompt.buttons.testFlag(value)) return value;
  }
  // A box with no buttons at all is answered Ok.
  return Button::Ok;
}

QString PromptLine(const Prompt& prompt) {
  QString text = prompt.text;
  // "\r\n" is replaced first so that one Windows line break becomes one " / ", not two.
  text.replace(QLatin1String("\r\n"), QLatin1String(" / "));
  text.replace(QLatin1Char('\n'), QLatin1String(" / "));
  text.replace(QLatin1Char('\r'), QLatin1String(" / "));
  if (prompt.title.isEmpty()) return text;
  return prompt.title + QLatin1String(": ") + text;
}

void EndProcessAfterShutdown(const std::function<void()>& shutdown) {
  if (shutdown) {
    // Exceptions are caught so that the flush and the exit still run.
    try {
      shutdown();
    } catch (const std::exception& e) {
      qCritical() << "shutdown before the fatal stop failed:" << e.what();
    } catch (...) {
      qCritical() << "shutdown before the fatal stop failed";
    }
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit runs no atexit handlers or static destructors, so stdout and stderr are flushed by hand
  // just before.
  std::_Exit(1);
}

}  // namespace si::platform
