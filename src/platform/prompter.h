#pragma once

#include <QMessageBox>
#include <QString>

#include <qcoro/qcorotask.h>

// Every message box, question and beep of the server goes through a Prompter, so the server runs
// the same with windows, without a display (answers logged) and under test (answers scripted).
namespace si::platform {

struct Prompt {
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::Information;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  QMessageBox::StandardButton preselected = QMessageBox::Ok;
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Shows the box and returns at once; nobody waits for its OK.
  virtual void notify(const Prompt& prompt) = 0;
  // Asks and resumes the caller with the button chosen; never runs a nested event loop. The prompt
  // may be a temporary: an implementation that suspends copies it first.
  virtual QCoro::Task<QMessageBox::StandardButton> ask(const Prompt& prompt) = 0;
  // Shows the fatal message, runs the shutdown hook (closing listeners and databases) and ends the
  // process with a non-zero exit code. Test prompters throw FatalStop instead of ending.
  [[noreturn]] virtual void fatal(const Prompt& prompt) = 0;
  virtual void beep() = 0;
};

// Thrown by test prompters in place of ending the process.
struct FatalStop {
  Prompt prompt;
};

}  // namespace si::platform
