/*
 * Runs one opening of the Calender window. It loads a shared CalendarWindowLogic, and a cancelled
 * load opens no window. Otherwise it shows a self-deleting CalenderWindow and awaits its finish
 * code. That code becomes the caller's dialogResult and decides whether the saved callback runs.
 */
#include "calendar/ui/calender_session.h"

#include <memory>

#include "calendar/log.h"
#include "platform/ui/dialog_finished.h"

namespace si::calendar::ui {

namespace {

// A caller without a dialogResult pointer gets nothing written.
void SetResult(const CalenderCaller& caller, int value) {
  if (caller.dialogResult != nullptr) *caller.dialogResult = value;
}

}  // namespace

QCoro::Task<CalendarWindowEnd> RunCalenderWindow(CalendarWindowContext context, CalenderCaller caller,
                                                 CalenderWindow::Launch launch, QWidget* parent) {
  const auto logic = std::make_shared<CalendarWindowLogic>(std::move(context));
  if (co_await logic->load() == CalendarWindowEnd::Cancelled) {
    // Only the start-up caller learns of the cancel, through kLeft; a menu caller's dialogResult
    // stays as it was, and the cancel is only logged.
    if (caller.startup) {
      SetResult(caller, CalenderWindow::kLeft);
    } else {
      qCInfo(lcCalendar) << "the calendar window did not open: its working copies are held elsewhere";
    }
    co_return CalendarWindowEnd::Cancelled;
  }
  // A command of the window may still wait (a connection test) when the window closes: it keeps the
  // logic alive until it ends.
  CalenderWindow::Launch keeping = [launch = std::move(launch), logic](
                                       const QString& what, std::function<QCoro::Task<>()> command) {
    // Each launched command is wrapped so that its coroutine holds the logic's shared pointer. The
    // logic then outlives the window while a command still awaits.
    launch(what, [logic, command = std::move(command)]() -> QCoro::Task<> { co_await command(); });
  };
  auto* window = new CalenderWindow(*logic, std::move(keeping), parent);
  // The window deletes itself once done() closes it; the logic is owned by the shared pointer, not
  // by the window.
  window->setAttribute(Qt::WA_DeleteOnClose);
  const int result = co_await platform::ui::DialogFinished(window);
  // The finish code is the value the window passes to done(). Any code other than kSaved counts as
  // leaving.
  if (result == CalenderWindow::kSaved) {
    SetResult(caller, CalenderWindow::kSaved);
    // The saved callback is optional and runs only after dialogResult already reads kSaved.
    if (caller.saved) caller.saved();
    co_return CalendarWindowEnd::Saved;
  }
  SetResult(caller, CalenderWindow::kLeft);
  co_return CalendarWindowEnd::Left;
}

}  // namespace si::calendar::ui
