/*
 * Turns SIGINT and SIGTERM into one call of a given function on the Qt event loop. The handler
 * only writes a byte into a socket pair, and a socket notifier on the read end reads it and runs
 * the function. The notifier is disabled after its first activation, so later signals never run
 * the function again.
 */
#include "app/signal_exit.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace si::app {

namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  // Only async-signal-safe calls here; a full pipe means an end is already on its way.
  [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

}  // namespace

void EndOnTerminationSignals(std::function<void()> end) {
  // If the socket pair cannot be made, no notifier or handler is installed, and the signals keep
  // their default action.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, end = std::move(end)] {
    char byte = 0;
    [[maybe_unused]] const ssize_t n = ::read(gSignalPipe[0], &byte, 1);
    notifier->setEnabled(false);
    end();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART restarts system calls that the signal interrupts, instead of letting them fail.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace si::app
