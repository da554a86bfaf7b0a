/*
 * Runs the built server as a child process for end-to-end tests. HeadlessServerArguments builds
 * its command line, and ServerProcess starts it with stdout and stderr merged and appended to log_
 * on each readyRead. Every wait pumps the event loop until a condition holds or a bound passes.
 * stop() ends the child with SIGTERM and falls back to SIGKILL, and cpuTime() reads its /proc stat
 * file.
 */
#include "support/server_process.h"

#include <QFile>

#include <unistd.h>

#include "support/event_pump.h"

namespace si::test {

QStringList HeadlessServerArguments(const QString& folder, const QString& siteCode, const QString& station,
                                    int portOffset, const QString& clock, const QString& installPassword) {
  QStringList args{QStringLiteral("--headless"),
                   QStringLiteral("--program-folder"),
                   folder,
                   QStringLiteral("--site-code"),
                   siteCode,
                   QStringLiteral("--station"),
                   station,
                   QStringLiteral("--port-offset"),
                   QString::number(portOffset),
                   QStringLiteral("--clock"),
                   clock};
  if (!installPassword.isEmpty()) {
    args << QStringLiteral("--install-server") << installPassword << QStringLiteral("--default-calendar");
  }
  return args;
}

ServerProcess::ServerProcess(const QString& program, const QStringList& arguments,
                             std::function<void()> inChild, const QProcessEnvironment& environment) {
  process_.setProcessChannelMode(QProcess::MergedChannels);
  if (!environment.isEmpty()) process_.setProcessEnvironment(environment);
  if (inChild) process_.setChildProcessModifier(std::move(inChild));
  // This slot is the only thing that fills log_, and it runs only while the event loop is pumped,
  // so log_ is current only after a wait.
  QObject::connect(&process_, &QProcess::readyRead,
                   [this] { log_ += QString::fromUtf8(process_.readAll()); });
  process_.start(program, arguments);
}

ServerProcess::~ServerProcess() {
  stop();
}

bool ServerProcess::waitForLog(const QString& text, std::chrono::milliseconds limit) {
  // Stopping once the process has ended makes a server that exits without the text fail at once
  // instead of using up the limit. The result checks the text again because the last output read
  // may hold it.
  PumpUntil([&] { return log_.contains(text) || process_.state() == QProcess::NotRunning; }, limit);
  return log_.contains(text);
}

bool ServerProcess::waitForEnd(std::chrono::milliseconds limit) {
  return PumpUntil([&] { return process_.state() == QProcess::NotRunning; }, limit);
}

int ServerProcess::stop() {
  // An already ended process still yields its exit code, without any signal being sent.
  if (process_.state() == QProcess::NotRunning) return process_.exitCode();
  process_.terminate();
  // terminate() gives the server its orderly shutdown; kill() follows only when that bounded wait
  // runs out.
  if (!waitForEnd()) {
    process_.kill();
    waitForEnd();
  }
  return process_.exitCode();
}

int ServerProcess::linesWith(const QString& text) const {
  int n = 0;
  for (const QString& line : log_.split(QLatin1Char('\n'))) n += line.contains(text) ? 1 : 0;
  return n;
}

std::chrono::milliseconds ServerProcess::cpuTime() const {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(process_.processId()));
  if (!stat.open(QIODevice::ReadOnly)) return {};
  // The fields after the command name, which ends at the last ')': state is the first, utime the 12th
  // and stime the 13th of them.
  const QByteArray text = stat.readAll();
  // Skipping the ')' and the blank after it puts the state at index 0, so utime and stime land at
  // 11 and 12. Searching for the last ')' copes with a command name that itself holds one.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return {};
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  const qint64 ticks = fields[11].toLongLong() + fields[12].toLongLong();
  // Clock ticks to milliseconds; for example, at 100 ticks per second, 250 ticks become 250 * 1000
  // / 100 = 2500 ms.
  return std::chrono::milliseconds(ticks * 1000 / ticksPerSecond);
}

}  // namespace si::test
