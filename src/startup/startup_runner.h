#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "startup/startup_calls.h"

#include "net/listener_closing_lock.h"

namespace si::net {
class Scheduler;
class OperationRegistry;
}  // namespace si::net
namespace si::platform {
class WaitWindow;
}

namespace si::startup {

struct StartupContext;
class ClientListeners;
class MainWindowView;

// How a start-up of the main window ended.
enum class StartupEnd {
  Completed,      // the three client listeners opened as far as they could, conversions done
  Refused,        // the server master refused this server: nothing opened
  NoHandshake,    // the handshake failed: the invoice listener closed, nothing opened
  NoCurrentWeek,  // no current week known: the invoice listener closed
  NoCalendar,     // no calendar for the year and no calendar window to make one
  ProgramEnded,   // the operator ended the program (date guard, calendar Exit)
  HandshakeOnly,  // a refresh with the listeners open: a new handshake only
  Abandoned,      // the window it ran for went away while it waited: stopped where it was
};
QString StartupEndText(StartupEnd end);

// The main window's start-up and everything that runs it again (refresh, the rerun after a date
// change, the calendar's Save-Exit). Whole start-ups queue instead of nesting: a start-up asked for
// while one runs waits, and several such requests run once after it.
class StartupRunner {
 public:
  StartupRunner(StartupContext& ctx, StartupCalls& calls, ClientListeners& listeners, MainWindowView& view,
                platform::WaitWindow& wait, net::Scheduler& scheduler, net::OperationRegistry& registry,
                std::function<void(int exitCode)> endProgram);

  // The window's load: the whole start-up.
  void requestLoad();
  // mnuRefresh_Click: a new handshake while the invoice listener listens; otherwise the whole start-up
  // with a new handshake.
  void requestRefresh();
  bool running() const { return running_; }
  // The window this runner serves is going away (back to the login panel): a start-up that is still
  // waiting stops at its next step, touching neither the window nor the listeners, and nothing queued
  // runs after it. The runner must stay alive until running() is false.
  void abandon();
  std::optional<StartupEnd> lastEnd() const { return lastEnd_; }
  // The process's one lock of the operations that hold the listeners closed for a while (backup and
  // restore, the AR import, the support-file move): the start-up loads the server master and opens the
  // client listeners only while no other operation holds it.
  void setClosingLock(net::ListenerClosingLock* lock) { closingLock_ = lock; }
  // Runs after each start-up or refresh has ended.
  std::function<void(StartupEnd)> onFinished;

  // One start-up, steps in order (again from the start after the date guard moved the date).
  QCoro::Task<StartupEnd> Load();

 private:
  enum class Kind { Load, Refresh };
  void start(Kind kind);
  QCoro::Task<StartupEnd> run(Kind kind);
  QCoro::Task<HandshakeOutcome> connect();
  void runStep(const QString& name, const StepArgs& args);
  // A step of the wait-window table: awaited when it waits, else called.
  QCoro::Task<void> runAwaitedStep(const QString& name, const StepArgs& args);
  // The date guard: nullopt to go on; true after the date was moved (run again); false to end.
  QCoro::Task<std::optional<bool>> DateGuard();
  QCoro::Task<std::optional<StartupEnd>> CalendarCheck();
  // The closing lock once no other operation holds it (an empty hold without a lock); the start-up keeps
  // it while it opens listeners.
  QCoro::Task<net::ListenerClosingLock::Hold> ListenersLetGo();
  void OpenClientListeners();
  bool ownInfoCenter() const;

  StartupContext& ctx_;
  StartupCalls& calls_;
  ClientListeners& listeners_;
  MainWindowView& view_;
  platform::WaitWindow& wait_;
  net::Scheduler& scheduler_;
  net::OperationRegistry& registry_;
  net::ListenerClosingLock* closingLock_ = nullptr;
  std::function<void(int)> endProgram_;
  bool running_ = false;
  bool refreshPending_ = false;
  bool abandoned_ = false;
  std::optional<StartupEnd> lastEnd_;
};

}  // namespace si::startup
