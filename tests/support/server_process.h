#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

#include "support/event_pump.h"

namespace si::test {

// The command line of the built server, headless, on `folder` with the given site code, station, port
// offset and clock ("yyyy-MM-dd HH:mm:ss"); with an install password, the first installation as server
// with the default calendar too.
QStringList HeadlessServerArguments(const QString& folder, const QString& siteCode, const QString& station,
                                    int portOffset, const QString& clock,
                                    const QString& installPassword = {});

// A built server program run as a child process; its output (stdout and stderr) is collected as it
// comes. Every wait is bounded.
class ServerProcess {
 public:
  // inChild runs in the child between fork and exec (async-signal-safe calls only); environment
  // replaces the inherited one when it is not empty.
  ServerProcess(const QString& program, const QStringList& arguments, std::function<void()> inChild = {},
                const QProcessEnvironment& environment = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // A sanitizer build's start-up (file checks, upgrades, handshakes) can take minutes on a busy machine.
  bool waitForLog(const QString& text, std::chrono::milliseconds limit = 3 * kArrivalBound);
  bool waitForEnd(std::chrono::milliseconds limit = kArrivalBound);
  // SIGTERM, the orderly end (SIGKILL if it does not end in time); the exit code.
  int stop();
  bool running() const { return process_.state() == QProcess::Running; }
  QString log() const { return log_; }
  // Lines of the log that hold text.
  int linesWith(const QString& text) const;
  // User and system CPU time the process has used so far (from /proc).
  std::chrono::milliseconds cpuTime() const;

 private:
  QProcess process_;
  QString log_;
};

}  // namespace si::test
