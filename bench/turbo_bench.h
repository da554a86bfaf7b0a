#pragma once

// The run the Turbo report benchmarks share: one report of every outlet and the stub's batches of the
// same number of records and width, served in this process over loopback, and what they print.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "report_world.h"

namespace si::bench {

struct TurboReport {
  const char* bench;         // the benchmark's name, for its messages
  const char* label;         // what the report is called in the printed lines
  net::ReportRow row;        // the report's row of the report socket's table
  net::ReportOperation run;  // the report itself
  QByteArray batch;          // its batch and end messages
  QByteArray end;
  int recordWidth;
  std::optional<QByteArray> plainlyAcked;  // messages before the batches the client acknowledges plainly
};

// Stub and report run by turns this many times; the least time of each is compared.
inline constexpr int kRounds = 9;

// Serves the report and the stub (at the pace of the reports that only read), runs the stub then the
// report of every outlet (no selection, no look-ups) by turns and prints their times per record, the ratio
// and the serving thread's CPU; nothing when a run fails (said on stderr).
inline std::optional<StubAndReport> RunTurboAgainstStub(QCoreApplication& app, ReportWorld& world,
                                                        const TurboReport& report, int outlets) {
  net::ListenerSet listeners;
  // The rows this load needs, as the report socket's table has them, and the stub's own row.
  const std::vector<net::ReportRow> rows = {
      {17, "@@ARReportSendingAccepted@@", net::TokenCompare::Prefix, net::ReportPrep::AckAR, nullptr, nullptr,
       false},
      report.row,
      {99, "@@Stub@@", net::TokenCompare::Prefix, net::ReportPrep::RestTrimmed, "Stub", nullptr, false},
  };
  net::ReportDispatcher dispatcher(rows, world.net.identity, listeners);
  dispatcher.connectOperation(QString::fromLatin1(report.row.operation), report.run);
  dispatcher.connectOperation(QStringLiteral("Stub"), [&report](net::ReportRequest r) {
    return TurboStub(std::move(r), report.batch, report.end, report.recordWidth,
                     net::TurboBatch::Collect::OneAhead, net::TurboBatch::Pace::BuildAhead);
  });
  net::FamilyService service(world.net.env, net::ReportRules(), dispatcher);
  if (!service.listen(0, QHostAddress::LocalHost)) return std::nullopt;

  const QByteArray command = report.row.token.toByteArray() + QByteArray(20, ' ') + QByteArray(20, ' ') + "0";
  const StubAndReport run = RunStubThenReport(
      app, service.port(), outlets, command,
      TurboReplies(report.batch, report.end, report.recordWidth, report.plainlyAcked), kRounds);
  service.closeAll();
  world.net.scheduler.drain();

  if (run.reportRecords != outlets || run.stubRecords != outlets) {
    std::fprintf(stderr, "%s: a run failed (%ld and %ld records of %d)\n", report.bench, run.reportRecords,
                 run.stubRecords, outlets);
    return std::nullopt;
  }
  const std::string title = std::string("turbo ") + report.label + ":";
  std::printf("outlets: %d (least of %d rounds each)\n", outlets, kRounds);
  std::printf("%-15s%.3f s, %.1f us/record\n", title.c_str(), run.reportSeconds,
              1e6 * run.reportSeconds / outlets);
  std::printf("core batches:  %.3f s, %.1f us/record\n", run.stubSeconds, 1e6 * run.stubSeconds / outlets);
  std::printf("ratio (%s per record / batches per record): %.2f\n", report.label,
              run.reportSeconds / run.stubSeconds);
  std::printf("ratio of each round's two runs, median: %.2f\n", run.pairedRatio);
  std::printf("serving thread CPU: %s %.1f us/record, batches %.1f us/record, ratio %.2f\n", report.label,
              1e6 * run.reportServerCpu / outlets, 1e6 * run.stubServerCpu / outlets,
              run.reportServerCpu / run.stubServerCpu);
  return run;
}

// The database reads alone (seconds, from ReadsAlone) beside the stub, and the report's peak memory.
inline void PrintReadsAndMemory(double reads, const StubAndReport& run, int outlets) {
  std::printf("database reads alone: %.3f s, %.1f us/record (%.2f times the batches per record)\n", reads,
              1e6 * reads / outlets, reads / run.stubSeconds);
  std::printf("peak memory of the report run above its start: %ld KiB\n", run.peakKiB);
}

}  // namespace si::bench
