#pragma once

#include <QDialog>
#include <QPointer>

#include <coroutine>
#include <utility>

namespace si::platform::ui {

// Opens a dialog (window-modal, no nested event loop) and suspends until it finishes or is destroyed;
// yields its result code (QDialog::Rejected when destroyed unanswered). One use only.
class DialogFinished {
 public:
  explicit DialogFinished(QDialog* dialog) : dialog_(dialog) {}
  DialogFinished(DialogFinished&&) = default;
  DialogFinished& operator=(DialogFinished&&) = delete;
  ~DialogFinished() { disconnect(); }

  bool await_ready() const noexcept { return dialog_.isNull(); }

  void await_suspend(std::coroutine_handle<> waiter) {
    waiter_ = waiter;
    finished_ = QObject::connect(dialog_, &QDialog::finished, dialog_, [this](int result) {
      result_ = result;
      resume();
    });
    destroyed_ = QObject::connect(dialog_, &QObject::destroyed, [this] { resume(); });
    dialog_->open();
  }

  int await_resume() const noexcept { return result_; }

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

  QPointer<QDialog> dialog_;
  std::coroutine_handle<> waiter_;
  QMetaObject::Connection finished_;
  QMetaObject::Connection destroyed_;
  int result_ = QDialog::Rejected;
};

}  // namespace si::platform::ui
