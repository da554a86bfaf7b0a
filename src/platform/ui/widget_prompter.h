#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "platform/prompter.h"

class QMessageBox;

namespace si::platform {

// Real message boxes. notify() and ask() open window-modal boxes without a nested event loop; ask()
// resumes its caller when the box finishes (with NoButton when the box is destroyed unanswered). The
// prompter's icon and button values map one to one to QMessageBox's.
// fatal() shows an application-modal box, runs the shutdown hook and ends the process with exit code 1.
class WidgetPrompter : public Prompter {
 public:
  // parent: the window the boxes belong to (may be null); shutdown runs before a fatal stop ends the
  // process (may be empty).
  explicit WidgetPrompter(QWidget* parent = nullptr, std::function<void()> shutdown = {});
  void notify(const Prompt& prompt) override;
  QCoro::Task<Button> ask(const Prompt& prompt) override;
  [[noreturn]] void fatal(const Prompt& prompt) override;
  void beep() override;
  void setShutdown(std::function<void()> shutdown);

 private:
  QMessageBox* makeBox(const Prompt& prompt) const;

  QPointer<QWidget> parent_;
  std::function<void()> shutdown_;
};

}  // namespace si::platform
