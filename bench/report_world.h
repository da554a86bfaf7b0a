#pragma once

// What the report benchmarks share: the report server's objects in this process, a blocking loopback
// client that acknowledges what the server streams, the stub that sends records through the core's
// batches without reading anything, and the run of stub and report with the report's peak memory.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "net/family_service.h"
#include "net/reassembler.h"
#include "net/report_dispatch.h"
#include "net/turbo_batch.h"
#include "net_world.h"
#include "peak_memory.h"
#include "reports/report_context.h"
#include "server_files.h"

namespace si::bench {

// The report server's objects over a fresh program folder: site "BEN", working date 6 March 2024, no
// customer look-ups.
struct FreshFolder {
  QTemporaryDir folder;
};
struct ReportWorld : FreshFolder, ServerFiles {
  ReportWorld() : ServerFiles(folder.path()) {}

  NetWorld net{prompter};
  net::ModuleMap moduleMap;
  const QString lookupPassword;
  reports::ReportContext ctx{
      protocol, openers, workingDate, siteCode,
      net::LookupContext{net.env, moduleMap, lookupPassword, net::kCallCyclePort, net::kInventoryPort, {}}};
};

// What the client does with one reply (the version field cut off): adds the records it carries to
// `records` and sets `answer` to the request to send back (none when empty).
enum class ReplyStep { More, Done, Fault };
using ReplyHandler = std::function<ReplyStep(const QByteArray& reply, long& records, QByteArray& answer)>;

// One report over a blocking client: sends the request and answers every reply by `handle`; returns the
// records received (-1 on a fault).
inline long RunReportClient(quint16 port, const QByteArray& command, const ReplyHandler& handle,
                            double* seconds) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(5000)) return -1;
  socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  net::Reassembler reassembler;
  std::vector<QByteArray> ready;
  QElapsedTimer clock;
  clock.start();
  socket.write(ReportRequestFrame(command));
  long records = 0;
  for (;;) {
    while (ready.empty()) {
      if (!socket.waitForReadyRead(30000)) return -1;
      for (QByteArray& b : reassembler.push(socket.readAll())) ready.push_back(std::move(b));
    }
    const QByteArray reply = ready.front().mid(20);
    ready.erase(ready.begin());
    QByteArray answer;
    const ReplyStep step = handle(reply, records, answer);
    if (step == ReplyStep::Fault) return -1;
    if (step == ReplyStep::Done) break;
    if (!answer.isEmpty()) {
      socket.write(ReportRequestFrame(answer));
      socket.flush();
    }
  }
  *seconds = clock.nsecsElapsed() / 1e9;
  return records;
}

// The replies of a Turbo report: every batch acknowledged with its count, the end counted. Any other
// reply is a fault, unless it starts with `plainlyAcked` (an empty one: every other reply), which is
// acknowledged without a count.
inline ReplyHandler TurboReplies(QByteArray batch, QByteArray end, int recordWidth,
                                 std::optional<QByteArray> plainlyAcked = std::nullopt) {
  return [=](const QByteArray& reply, long& records, QByteArray& answer) {
    if (reply.startsWith(end)) {
      records += (reply.size() - end.size()) / recordWidth;
      return ReplyStep::Done;
    }
    if (!reply.startsWith(batch)) {
      if (!plainlyAcked || !reply.startsWith(*plainlyAcked)) return ReplyStep::Fault;
      answer = "@@ARReportSendingAccepted@@";
      return ReplyStep::More;
    }
    records += (reply.size() - batch.size() - 20) / recordWidth;
    answer = "@@ARReportSendingAccepted@@" + reply.mid(batch.size(), 20).trimmed();
    return ReplyStep::More;
  };
}

// The floor of a Turbo report: the argument's number of records of the report's width sent through the
// core's batches, at the report's pace, nothing read.
inline QCoro::Task<> TurboStub(net::ReportRequest r, QByteArray batchToken, QByteArray end, int recordWidth,
                               net::TurboBatch::Collect collect = net::TurboBatch::Collect::OneAhead,
                               net::TurboBatch::Pace pace = net::TurboBatch::Pace::AwaitEach) {
  net::TurboBatch batch(r.conn, batchToken, collect, pace);
  const int n = r.argument.toInt();
  for (int i = 0; i < n; ++i) {
    QByteArray record = QByteArray::number(i).leftJustified(recordWidth, ' ');
    if (!co_await batch.add(std::move(record))) co_return;
  }
  co_await batch.end(end);
}

struct StubAndReport {
  double stubSeconds = -1;
  double reportSeconds = -1;
  long stubRecords = -1;
  long reportRecords = -1;
  long peakKiB = 0;  // the peak of the report run above its start
  // CPU time of the serving thread during each run: steadier than the wall clock on a busy machine.
  double stubServerCpu = -1;
  double reportServerCpu = -1;
  // The report's time over the stub's of the same round, the median of the rounds: a round's two runs
  // share what the rest of the machine was doing then.
  double pairedRatio = -1;
};

// CPU seconds a thread has used, by its clock (readable from any thread).
inline double ThreadCpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// On a client thread while the loop serves: a warm-up stub of 200 records, then `rounds` times the stub of
// `records` ("@@Stub@@" and the count) followed by the report with its peak memory; the last ends the
// loop. Each time and CPU kept is the least of its rounds (what the work costs with the least
// interference from the rest of the machine), the peak the highest; a failed round fails the run.
inline StubAndReport RunStubThenReport(QCoreApplication& app, quint16 port, long records,
                                       const QByteArray& report, const ReplyHandler& handle, int rounds = 1) {
  StubAndReport run;
  clockid_t server{};
  pthread_getcpuclockid(pthread_self(), &server);
  const auto least = [](double& kept, double value) { kept = kept < 0 ? value : std::min(kept, value); };
  std::vector<double> ratios;
  std::thread client([&] {
    double warm = 0;
    RunReportClient(port, "@@Stub@@200", handle, &warm);
    for (int round = 0; round < rounds; ++round) {
      double seconds = -1;
      const double stubStart = ThreadCpuSeconds(server);
      const long stubRecords =
          RunReportClient(port, "@@Stub@@" + QByteArray::number(records), handle, &seconds);
      least(run.stubServerCpu, ThreadCpuSeconds(server) - stubStart);
      least(run.stubSeconds, seconds);
      const double stubSeconds = seconds;
      const long baseline = CurrentKiB();
      ResetPeak();
      const double reportStart = ThreadCpuSeconds(server);
      const long reportRecords = RunReportClient(port, report, handle, &seconds);
      least(run.reportServerCpu, ThreadCpuSeconds(server) - reportStart);
      least(run.reportSeconds, seconds);
      ratios.push_back(seconds / stubSeconds);
      run.peakKiB = std::max(run.peakKiB, PeakKiB() - baseline);
      const bool first = round == 0;
      run.stubRecords = first || run.stubRecords == stubRecords ? stubRecords : -1;
      run.reportRecords = first || run.reportRecords == reportRecords ? reportRecords : -1;
    }
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  app.exec();
  client.join();
  if (!ratios.empty()) {
    std::sort(ratios.begin(), ratios.end());
    const std::size_t mid = ratios.size() / 2;
    run.pairedRatio = ratios.size() % 2 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
  }
  return run;
}

}  // namespace si::bench
