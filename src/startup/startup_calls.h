#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>

// The call points of the main window's start-up into other subsystems. The application connects each
// one to the subsystem that provides it; one left empty is skipped, and the start-up logs that it is
// not available.
namespace si::startup {

// How a server-master handshake ended.
enum class HandshakeOutcome {
  Done,           // the current week, the module map and the calendar parameters arrived
  NoConnection,   // no connection, no reply in time, or the peer closed: the last known week stays
  Refused,        // the server master refused this server
  ConnectFailed,  // the connect call itself failed (a message named the address)
};

// Arguments of a named step of another subsystem.
struct StepArgs {
  int slot = 1;   // the transaction-family slot the step works through
  QString table;  // a full table name (with the trimmed SiteCode) where the step names one
  QString path;   // a file path without extension where the step names one
  int flag = 0;
};
using StepCall = std::function<void(const StepArgs&)>;
// A step that waits for other servers (its waits are bounded); the start-up awaits it.
using AwaitedStepCall = std::function<QCoro::Task<void>(const StepArgs&)>;

struct StartupCalls {
  // Unloads and loads the server-master service again: it reads its setup and the module map, sets the
  // WorkingDate to today and listens on 21768 (ending the program when it cannot).
  std::function<void()> reloadServerMaster;
  // The handshake with the server master (its outcome once it has ended; it never waits unbounded).
  std::function<QCoro::Task<HandshakeOutcome>()> connectToServerMaster;
  // Shows the calendar window modally over the main window; resumes when it closes, with
  // CalendarDialogResult set (1 saved, 5 left with Exit).
  std::function<QCoro::Task<void>()> showCalendarWindow;
  // Makes sure the current-date parameter row exists.
  std::function<void()> loadCurrentDateParameter;
  // Runs right before the first handshake of a start-up (the unattended run's default calendar).
  std::function<void()> beforeHandshake;
  // The index passes, conversions and schema upgrades, by name (see the start-up's step table).
  std::map<QString, StepCall> steps;
  // Steps of the same table that wait; a name found here is awaited instead of called.
  std::map<QString, AwaitedStepCall> awaitedSteps;
};

}  // namespace si::startup
