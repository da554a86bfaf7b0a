#include "platform/prompt_text.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <array>
#include <utility>

namespace si::platform {

namespace {

constexpr std::array<std::pair<QMessageBox::StandardButton, const char*>, 19> kButtonNames = {{
    {QMessageBox::Ok, "Ok"},
    {QMessageBox::Save, "Save"},
    {QMessageBox::SaveAll, "SaveAll"},
    {QMessageBox::Open, "Open"},
    {QMessageBox::Yes, "Yes"},
    {QMessageBox::YesToAll, "YesToAll"},
    {QMessageBox::No, "No"},
    {QMessageBox::NoToAll, "NoToAll"},
    {QMessageBox::Abort, "Abort"},
    {QMessageBox::Retry, "Retry"},
    {QMessageBox::Ignore, "Ignore"},
    {QMessageBox::Close, "Close"},
    {QMessageBox::Cancel, "Cancel"},
    {QMessageBox::Discard, "Discard"},
    {QMessageBox::Help, "Help"},
    {QMessageBox::Apply, "Apply"},
    {QMessageBox::Reset, "Reset"},
    {QMessageBox::RestoreDefaults, "RestoreDefaults"},
    {QMessageBox::NoButton, "NoButton"},
}};

}  // namespace

QString ButtonName(QMessageBox::StandardButton button) {
  for (const auto& [value, name] : kButtonNames) {
    if (value == button) return QString::fromLatin1(name);
  }
  return QStringLiteral("Button(0x%1)").arg(static_cast<uint>(button), 0, 16);
}

QMessageBox::StandardButton DefaultAnswer(const Prompt& prompt) {
  if (prompt.preselected != QMessageBox::NoButton && prompt.buttons.testFlag(prompt.preselected)) {
    return prompt.preselected;
  }
  const auto bits = static_cast<uint>(prompt.buttons.toInt());
  for (uint bit = QMessageBox::FirstButton; bit != 0 && bit <= QMessageBox::LastButton; bit <<= 1) {
    if (bits & bit) return static_cast<QMessageBox::StandardButton>(bit);
  }
  return QMessageBox::Ok;
}

QString PromptLine(const Prompt& prompt) {
  QString text = prompt.text;
  text.replace(QLatin1String("\r\n"), QLatin1String(" / "));
  text.replace(QLatin1Char('\n'), QLatin1String(" / "));
  text.replace(QLatin1Char('\r'), QLatin1String(" / "));
  if (prompt.title.isEmpty()) return text;
  return prompt.title + QLatin1String(": ") + text;
}

void EndProcessAfterShutdown(const std::function<void()>& shutdown) {
  if (shutdown) {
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
  std::_Exit(1);
}

}  // namespace si::platform
