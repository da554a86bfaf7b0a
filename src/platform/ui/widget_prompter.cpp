/*
 * Shows prompts as QMessageBox windows. notify() logs the prompt and opens a self-deleting
 * window-modal box without waiting. ask() copies the prompt, opens a box the same way, suspends on
 * DialogFinished until the box finishes or is destroyed, then logs the answer. fatal() logs at
 * critical level, runs an application-modal box with exec() and then hands the shutdown hook to
 * EndProcessAfterShutdown. Icons and buttons are translated through two lookup tables, in both
 * directions for buttons.
 */
#include "platform/ui/widget_prompter.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>

#include <array>
#include <utility>

#include "platform/prompt_text.h"
#include "platform/ui/dialog_finished.h"

namespace si::platform {

namespace {

// notify and fatal each write one line here before their box opens; ask writes its line only after
// it has the answer.
Q_LOGGING_CATEGORY(lcPrompt, "si.prompt")

constexpr std::array<std::pair<Icon, QMessageBox::Icon>, 5> kIcons = {{
    {Icon::NoIcon, QMessageBox::NoIcon},
    {Icon::Information, QMessageBox::Information},
    {Icon::Warning, QMessageBox::Warning},
    {Icon::Critical, QMessageBox::Critical},
    {Icon::Question, QMessageBox::Question},
}};

// BoxButton, BoxButtons and PrompterButton all walk this table, so a Button without a row here
// never appears on a box and is never returned.
constexpr std::array<std::pair<Button, QMessageBox::StandardButton>, 5> kButtons = {{
    {Button::Ok, QMessageBox::Ok},
    {Button::Yes, QMessageBox::Yes},
    {Button::No, QMessageBox::No},
    {Button::Retry, QMessageBox::Retry},
    {Button::Cancel, QMessageBox::Cancel},
}};

QMessageBox::Icon BoxIcon(Icon icon) {
  for (const auto& [ours, box] : kIcons) {
    if (ours == icon) return box;
  }
  // Reached only for a value outside the table, which then shows no icon.
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButton BoxButton(Button button) {
  for (const auto& [ours, box] : kButtons) {
    if (ours == button) return box;
  }
  return QMessageBox::NoButton;
}

// Flags are tested one at a time, so Yes|No becomes QMessageBox::Yes|QMessageBox::No, and bits
// without a row are dropped.
QMessageBox::StandardButtons BoxButtons(Buttons buttons) {
  QMessageBox::StandardButtons result;
  for (const auto& [ours, box] : kButtons) {
    if (buttons.testFlag(ours)) result |= box;
  }
  return result;
}

// A button the prompter does not offer (none can be on its boxes) reads as NoButton.
Button PrompterButton(QMessageBox::StandardButton button) {
  for (const auto& [ours, box] : kButtons) {
    if (box == button) return ours;
  }
  return Button::NoButton;
}

}  // namespace

WidgetPrompter::WidgetPrompter(QWidget* parent, std::function<void()> shutdown)
    : parent_(parent), shutdown_(std::move(shutdown)) {}

void WidgetPrompter::setShutdown(std::function<void()> shutdown) {
  shutdown_ = std::move(shutdown);
}

QMessageBox* WidgetPrompter::makeBox(const Prompt& prompt) const {
  // parent_.data() is null once the parent window is gone, and the box is then a top-level window;
  // WA_DeleteOnClose below frees the box when it closes.
  auto* box = new QMessageBox(BoxIcon(prompt.icon), prompt.title, prompt.text, BoxButtons(prompt.buttons),
                              parent_.data());
  // A preselected button that the box does not carry is ignored: the default prompt, with Ok
  // preselected but buttons Yes|No, keeps Qt's own default button.
  if (prompt.preselected != Button::NoButton && prompt.buttons.testFlag(prompt.preselected)) {
    box->setDefaultButton(BoxButton(prompt.preselected));
  }
  box->setAttribute(Qt::WA_DeleteOnClose);
  return box;
}

void WidgetPrompter::notify(const Prompt& prompt) {
  qCInfo(lcPrompt).noquote() << PromptLine(prompt);
  // open() returns at once, so notify never blocks its caller.
  makeBox(prompt)->open();
}

QCoro::Task<Button> WidgetPrompter::ask(const Prompt& prompt) {
  // The caller's prompt may be a temporary that is gone when this resumes.
  const Prompt asked = prompt;
  QMessageBox* box = makeBox(asked);
  Button answer = Button::NoButton;
  // Connected before the wait's own handler, so the answer is read while the box is whole; a box
  // destroyed unanswered leaves NoButton.
  QObject::connect(box, &QDialog::finished, box, [box, &answer](int result) {
    // When no button was clicked, the dialog's result code is read as the standard button instead.
    QAbstractButton* clicked = box->clickedButton();
    answer = PrompterButton(clicked != nullptr ? box->standardButton(clicked)
                                               : static_cast<QMessageBox::StandardButton>(result));
  });
  // answer lives in this coroutine frame, which outlives the suspension, so the handler's
  // reference to it is still valid when the box finishes.
  co_await ui::DialogFinished(box);
  // Logs the copy, because the caller's prompt may no longer exist here.
  qCInfo(lcPrompt).noquote() << PromptLine(asked) << "-> answered" << ButtonName(answer);
  co_return answer;
}

void WidgetPrompter::fatal(const Prompt& prompt) {
  qCCritical(lcPrompt).noquote() << PromptLine(prompt);
  {
    // This box lives on the stack and runs a nested loop with exec(), unlike ask(). Its scope
    // closes before the shutdown hook runs, so the box is destroyed first.
    QMessageBox box(BoxIcon(prompt.icon), prompt.title, prompt.text, BoxButtons(prompt.buttons),
                    parent_.data());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  }
  EndProcessAfterShutdown(shutdown_);
}

void WidgetPrompter::beep() {
  // Only sounds the bell; nothing is shown or logged.
  QApplication::beep();
}

}  // namespace si::platform
