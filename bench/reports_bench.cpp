// The Turbo AR summary of N outlets (one or two giro rows each, no customer look-ups) streamed to a
// loopback client that acknowledges every batch, against a stub that sends N records of the same width
// through the core's batches without reading anything, in the same run. Prints the time per record of
// both, their ratio (the goal: at most 1.5) and the peak memory of the report run above the baseline
// (it must not grow with N beyond the database layer's snapshot budget).
// Usage: reports_bench [outlets] (default 10000).
#include <cstdio>

#include "ar_report_tables.h"
#include "dao/recordset.h"
#include "dao/resume.h"
#include "dao/transaction.h"
#include "database/layouts/ar_layouts.h"
#include "report_reads.h"
#include "report_world.h"
#include "reports/ar_reports.h"
#include "reports/summary_reports.h"

using namespace si;

namespace {

const QByteArray kBatch = "@@ARReportSummaryTurbo-InProgress@@";
const QByteArray kEnd = "@@EOF-ARReportSummaryTurbo@@";
constexpr int kRecordWidth = 730;

bool Populate(dao::Database& db, const QString& site, int outlets) {
  return bench::FillARTables(
      db, site, outlets,
      [](int k, const QString& outlet, dao::Recordset& summary, dao::Recordset& card, dao::Resume& r) {
        bench::AddSummaryRow(summary, r, outlet, k, 2, {1000.0 + k, 10, 0, 0, 100});
        for (int g = 0; g <= k % 2; ++g) {
          r(card.addNew());
          r(card.setValue(QStringLiteral("CustomerCode"), dao::Value::text(outlet)));
          r(card.setValue(QStringLiteral("NumberTRN"),
                          dao::Value::text(QStringLiteral("I%1-%2").arg(k).arg(g))));
          r(card.setValue(QStringLiteral("GroupProduct"), dao::Value::text(QStringLiteral("G1"))));
          r(card.setValue(QStringLiteral("TypeOfTRN"), dao::Value::integer(9)));
          r(card.setValue(QStringLiteral("DateTRN"), dao::Value::date(45300)));
          r(card.setValue(QStringLiteral("SalesAmount"), dao::Value::dbl(500)));
          r(card.setValue(QStringLiteral("GiroNumber"),
                          dao::Value::text(QStringLiteral("GR%1-%2").arg(k).arg(g))));
          r(card.setValue(QStringLiteral("GiroAccepted"), dao::Value::dbl(250)));
          r(card.update());
        }
      });
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int outlets = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
  bench::ReportWorld world;
  const QString site = world.siteCode.trimmed();

  auto summaryDb = world.openers.OpenFileInvoiceOnline(0);
  if (!summaryDb.ok() || !Populate(*summaryDb, site, outlets)) {
    std::fprintf(stderr, "reports_bench: the AR tables could not be filled\n");
    return 1;
  }

  net::ListenerSet listeners;
  // The rows this load needs, as the report socket's table has them, and the stub's own row.
  static const std::vector<net::ReportRow> rows = {
      {17, "@@ARReportSendingAccepted@@", net::TokenCompare::Prefix, net::ReportPrep::AckAR, nullptr, nullptr,
       false},
      {29, "@@GetAll-ARReportSummaryTurbo@@", net::TokenCompare::Prefix, net::ReportPrep::TurboWithCopy,
       "SendARReportSummaryTurbo", nullptr, false},
      {99, "@@Stub@@", net::TokenCompare::Prefix, net::ReportPrep::RestTrimmed, "Stub", nullptr, false},
  };
  net::ReportDispatcher dispatcher(rows, world.net.identity, listeners);
  dispatcher.connectOperation(QStringLiteral("SendARReportSummaryTurbo"), [&world](net::ReportRequest r) {
    return reports::SendARReportSummaryTurbo(world.ctx, std::move(r));
  });
  dispatcher.connectOperation(QStringLiteral("Stub"), [](net::ReportRequest r) {
    return bench::TurboStub(std::move(r), kBatch, kEnd, kRecordWidth);
  });
  net::FamilyService service(world.net.env, net::ReportRules(), dispatcher);
  if (!service.listen(0, QHostAddress::LocalHost)) return 1;

  const QByteArray turbo =
      "@@GetAll-ARReportSummaryTurbo@@" + QByteArray(20, ' ') + QByteArray(20, ' ') + "0";
  const bench::StubAndReport run = bench::RunStubThenReport(app, service.port(), outlets, turbo,
                                                            bench::TurboReplies(kBatch, kEnd, kRecordWidth));
  service.closeAll();
  world.net.scheduler.drain();

  if (run.reportRecords != outlets || run.stubRecords != outlets) {
    std::fprintf(stderr, "reports_bench: a run failed (%ld and %ld records of %d)\n", run.reportRecords,
                 run.stubRecords, outlets);
    return 1;
  }
  std::printf("outlets: %d\n", outlets);
  std::printf("turbo summary: %.3f s, %.1f us/record\n", run.reportSeconds,
              1e6 * run.reportSeconds / outlets);
  std::printf("core batches:  %.3f s, %.1f us/record\n", run.stubSeconds, 1e6 * run.stubSeconds / outlets);
  std::printf("ratio (summary per record / batches per record): %.2f\n", run.reportSeconds / run.stubSeconds);
  std::printf("serving thread CPU: summary %.1f us/record, batches %.1f us/record, ratio %.2f\n",
              1e6 * run.reportServerCpu / outlets, 1e6 * run.stubServerCpu / outlets,
              run.reportServerCpu / run.stubServerCpu);
  reports::OpenGiroWalk walk(*summaryDb, site);
  const double reads = bench::ReadsAlone(*summaryDb, site, [&walk](const dao::Recordset& row) {
    return walk
        .giros(reports::TextOf(row, QStringLiteral("OutletCode")),
               reports::TextOf(row, QStringLiteral("GroupProductCode")))
        .ok();
  });
  std::printf("database reads alone: %.3f s, %.1f us/record (%.2f times the batches per record)\n", reads,
              1e6 * reads / outlets, reads / run.stubSeconds);
  std::printf("peak memory of the report run above its start: %ld KiB\n", run.peakKiB);
  return 0;
}
