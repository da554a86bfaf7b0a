#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include "calendar/calendar_window_logic.h"
#include "calendar/ui/calender_window.h"

class QWidget;

// One opening of the Calender window, from the menu or from the start-up waiting for a calendar: the
// load (fresh working copies, the in-use box), the window modal over the main window until Save-Exit
// or Exit, and what the ending means to the caller.
namespace si::calendar::ui {

struct CalenderCaller {
  bool startup = false;         // the start-up waits for this window
  int* dialogResult = nullptr;  // CalendarDialogResult: 1 saved, 5 left (the start-up then ends)
  std::function<void()> saved;  // after Save-Exit: the server takes the new setup and calendar
};

// Cancel on the in-use box at load opens no window: the start-up ends the program (dialogResult 5);
// from the menu the server goes on (dialogResult unchanged). Save-Exit gives 1 and runs saved; Exit
// gives 5.
QCoro::Task<CalendarWindowEnd> RunCalenderWindow(CalendarWindowContext context, CalenderCaller caller,
                                                 CalenderWindow::Launch launch, QWidget* parent);

}  // namespace si::calendar::ui
