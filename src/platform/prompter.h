#pragma once

#include <QFlags>
#include <QString>

#include <qcoro/qcorotask.h>

// Every message box, question and beep of the server goes through a Prompter, so the server runs
// the same with windows, without a display (answers logged) and under test (answers scripted).
namespace si::platform {

// The prompter's own icon and button values keep its callers free of Qt Widgets; the widget prompter
// maps them to a message box's.
enum class Icon { NoIcon, Information, Warning, Critical, Question };

// One bit each, in the order a box without an operator picks the first of its buttons.
enum class Button : unsigned {
  NoButton = 0,
  Ok = 1u << 0,
  Yes = 1u << 1,
  No = 1u << 2,
  Retry = 1u << 3,
  Cancel = 1u << 4,
};
Q_DECLARE_FLAGS(Buttons, Button)
Q_DECLARE_OPERATORS_FOR_FLAGS(Buttons)

struct Prompt {
  QString text;
  QString title;
  Icon icon = Icon::Information;
  Buttons buttons = Button::Ok;
  Button preselected = Button::Ok;
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Shows the box and returns at once; nobody waits for its OK.
  virtual void notify(const Prompt& prompt) = 0;
  // Asks and resumes the caller with the button chosen; never runs a nested event loop. The prompt
  // may be a temporary: an implementation that suspends copies it first.
  virtual QCoro::Task<Button> ask(const Prompt& prompt) = 0;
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
