#include "platform/ui/widget_prompter.h"

#include <QApplication>
#include <QLoggingCategory>

#include <utility>

#include "platform/prompt_text.h"
#include "platform/ui/dialog_finished.h"

namespace si::platform {

namespace {

Q_LOGGING_CATEGORY(lcPrompt, "si.prompt")

}  // namespace

WidgetPrompter::WidgetPrompter(QWidget* parent, std::function<void()> shutdown)
    : parent_(parent), shutdown_(std::move(shutdown)) {}

void WidgetPrompter::setShutdown(std::function<void()> shutdown) {
  shutdown_ = std::move(shutdown);
}

QMessageBox* WidgetPrompter::makeBox(const Prompt& prompt) const {
  auto* box = new QMessageBox(prompt.icon, prompt.title, prompt.text, prompt.buttons, parent_.data());
  if (prompt.preselected != QMessageBox::NoButton && prompt.buttons.testFlag(prompt.preselected)) {
    box->setDefaultButton(prompt.preselected);
  }
  box->setAttribute(Qt::WA_DeleteOnClose);
  return box;
}

void WidgetPrompter::notify(const Prompt& prompt) {
  qCInfo(lcPrompt).noquote() << PromptLine(prompt);
  makeBox(prompt)->open();
}

QCoro::Task<QMessageBox::StandardButton> WidgetPrompter::ask(const Prompt& prompt) {
  // The caller's prompt may be a temporary that is gone when this resumes.
  const Prompt asked = prompt;
  QMessageBox* box = makeBox(asked);
  QMessageBox::StandardButton answer = QMessageBox::NoButton;
  // Connected before the wait's own handler, so the answer is read while the box is whole; a box
  // destroyed unanswered leaves NoButton.
  QObject::connect(box, &QDialog::finished, box, [box, &answer](int result) {
    QAbstractButton* clicked = box->clickedButton();
    answer =
        clicked != nullptr ? box->standardButton(clicked) : static_cast<QMessageBox::StandardButton>(result);
  });
  co_await ui::DialogFinished(box);
  qCInfo(lcPrompt).noquote() << PromptLine(asked) << "-> answered" << ButtonName(answer);
  co_return answer;
}

void WidgetPrompter::fatal(const Prompt& prompt) {
  qCCritical(lcPrompt).noquote() << PromptLine(prompt);
  {
    QMessageBox box(prompt.icon, prompt.title, prompt.text, prompt.buttons, parent_.data());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  }
  EndProcessAfterShutdown(shutdown_);
}

void WidgetPrompter::beep() {
  QApplication::beep();
}

}  // namespace si::platform
