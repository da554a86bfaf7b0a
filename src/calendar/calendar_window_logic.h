#pragma once

#include <QDate>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "calendar/connection_tests.h"
#include "calendar/setup_editor.h"
#include "calendar/week_editor.h"
#include "database/current_period.h"
#include "database/open_protocol.h"

namespace si::platform {
class Prompter;
}

// The calendar window without its widgets: the load (working copies, the last saved week, today's
// period), the hidden recalculation switch, Save-Exit and Exit. The caller turns the ending into
// CalendarDialogResult and the refresh of the main window.
namespace si::calendar {

struct CalendarWindowContext {
  database::OpenProtocol& protocol;
  platform::Prompter& prompter;
  QDate workingDate;
  database::CurrentPeriod period;  // today's period, shown in the window
  bool hiddenMaintenanceMode = false;
  std::function<void()> forceRecalculation;  // the hidden switch
  Qt::DayOfWeek firstDayOfWeek = Qt::Sunday;
  ComputerSetupSettings* settings = nullptr;  // the process's setup; none: no setup side
  bool firstInstallation = false;
  const net::NetEnv* env = nullptr;  // the connection tests; none: no tests
  int portOffset = 0;
};

enum class CalendarWindowEnd {
  StaysOpen,  // a check failed or the operator said No / Cancel
  Saved,      // Save-Exit confirmed: copies committed, the summary file has the calendar
  Left,       // Exit confirmed: the working copies stay unsaved
  Cancelled,  // Cancel on the in-use question at load: the window does not open
};

class CalendarWindowLogic {
 public:
  explicit CalendarWindowLogic(CalendarWindowContext ctx);

  // The load: the last saved week, the saved table of the working year, fresh working copies.
  // Cancelled when another calendar window holds the copies and the operator cancels.
  QCoro::Task<CalendarWindowEnd> load();
  // The month view shows month/year (first drawn, and at every change of the month shown).
  void showChosenYear(int year, int month) { weeks_.showChosenYear(year, month); }
  // The window became active: the grid again from the working copy, the chosen role written again.
  void activate();
  // A double-click on the period number: the recalculation switch, in the hidden maintenance mode only.
  void periodNumberDoubleClicked();

  // Checks, asks and saves the calendar, then the computer setup (saveSetup when set, for tests).
  QCoro::Task<CalendarWindowEnd> saveExit();
  QCoro::Task<CalendarWindowEnd> exit();

  WeekEditor& weeks() { return weeks_; }
  SetupEditor* setup() { return setup_ ? &*setup_ : nullptr; }
  ConnectionTests* tests() { return tests_ ? &*tests_ : nullptr; }
  const CalendarWindowContext& context() const { return ctx_; }
  std::function<void()> saveSetup;

 private:
  CalendarWindowContext ctx_;
  WeekEditor weeks_;
  std::optional<SetupEditor> setup_;
  std::optional<ConnectionTests> tests_;
};

}  // namespace si::calendar
