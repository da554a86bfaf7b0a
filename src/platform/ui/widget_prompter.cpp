#include "platform/ui/widget_prompter.h"

#include <QApplication>
#include <QLoggingCategory>

#include <coroutine>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "platform/prompt_text.h"

namespace si::platform {

namespace {

Q_LOGGING_CATEGORY(lcPrompt, "si.prompt")

// Suspends until the box finishes or is destroyed, then yields the button chosen. One use only.
class BoxFinished {
 public:
  explicit BoxFinished(QMessageBox* box) : box_(box) {}
  // Moved only before it suspends (the compiler may move the temporary into the frame).
  BoxFinished(BoxFinished&&) = default;
  BoxFinished& operator=(BoxFinished&&) = delete;
  ~BoxFinished() { disconnect(); }

  bool await_ready() const noexcept { return box_.isNull(); }

  void await_suspend(std::coroutine_handle<> waiter) {
    waiter_ = waiter;
    finished_ = QObject::connect(box_, &QDialog::finished, box_, [this](int result) {
      QMessageBox* box = box_;
      QAbstractButton* clicked = box->clickedButton();
      answer_ = clicked ? box->standardButton(clicked) : static_cast<QMessageBox::StandardButton>(result);
      resume();
    });
    destroyed_ = QObject::connect(box_, &QObject::destroyed, [this] { resume(); });
    box_->open();
  }

  QMessageBox::StandardButton await_resume() const noexcept { return answer_; }

 private:
  void disconnect() {
    QObject::disconnect(finished_);
    QObject::disconnect(destroyed_);
  }

  void resume() {
    // Both connections go first: the resumed caller may destroy this awaiter with its frame.
    disconnect();
    std::exchange(waiter_, nullptr).resume();
  }

  QPointer<QMessageBox> box_;
  std::coroutine_handle<> waiter_;
  QMetaObject::Connection finished_;
  QMetaObject::Connection destroyed_;
  QMessageBox::StandardButton answer_ = QMessageBox::NoButton;
};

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
  const QMessageBox::StandardButton answer = co_await BoxFinished(box);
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
