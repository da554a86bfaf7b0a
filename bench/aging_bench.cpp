// The Turbo AR aging of N outlets (three open card rows each, no customer look-ups) streamed to a
// loopback client that acknowledges the header, the prepare message and every batch, against a stub that
// sends N records of the same width through the core's batches without reading anything, in the same run.
// Prints the time per record of both, their ratio (the goal: at most 1.5) and the peak memory of the report
// run above the baseline (it must not grow with N beyond the database layer's snapshot budget).
// Usage: aging_bench [outlets] (default 10000).

#include <cstdio>

#include "ar_report_tables.h"
#include "dao/recordset.h"
#include "dao/resume.h"
#include "dao/transaction.h"
#include "database/layouts/ar_layouts.h"
#include "report_reads.h"
#include "report_world.h"
#include "reports/aging_reports.h"
#include "reports/ar_reports.h"

using namespace si;

namespace {

const QByteArray kBatch = "@@ARReportAllAging-InProgress@@";
const QByteArray kEnd = "@@EOF-ARReportAgingTurbo@@";
constexpr int kRecordWidth = 690;

bool Populate(dao::Database& db, const QString& site, int outlets) {
  return bench::FillARTables(
      db, site, outlets,
      [](int k, const QString& outlet, dao::Recordset& summary, dao::Recordset& card, dao::Resume& r) {
        bench::AddSummaryRow(summary, r, outlet, k, 2, {1000.0 + k, 10, 0, 0, 100});
        for (int g = 0; g < 3; ++g) {
          r(card.addNew());
          r(card.setValue(QStringLiteral("CustomerCode"), dao::Value::text(outlet)));
          r(card.setValue(QStringLiteral("NumberTRN"),
                          dao::Value::text(QStringLiteral("I%1-%2").arg(k).arg(g))));
          r(card.setValue(QStringLiteral("GroupProduct"), dao::Value::text(QStringLiteral("G1"))));
          r(card.setValue(QStringLiteral("TypeOfTRN"), dao::Value::integer(9)));
          r(card.setValue(QStringLiteral("DateTRN"), dao::Value::date(45357 - 80 * g - k % 40)));
          r(card.setValue(QStringLiteral("CreditTerm"), dao::Value::integer(30)));
          r(card.setValue(QStringLiteral("SalesAmount"), dao::Value::dbl(500)));
          r(card.setValue(QStringLiteral("PaymentAmount"), dao::Value::dbl(100 * g)));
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
    std::fprintf(stderr, "aging_bench: the AR tables could not be filled\n");
    return 1;
  }

  net::ListenerSet listeners;
  // The rows this load needs, as the report socket's table has them, and the stub's own row.
  static const std::vector<net::ReportRow> rows = {
      {17, "@@ARReportSendingAccepted@@", net::TokenCompare::Prefix, net::ReportPrep::AckAR, nullptr, nullptr,
       false},
      {25, "@@GetAll-ARReportAgingTurbo@@", net::TokenCompare::Prefix, net::ReportPrep::Turbo,
       "SendARReportAgingTurbo", nullptr, false},
      {99, "@@Stub@@", net::TokenCompare::Prefix, net::ReportPrep::RestTrimmed, "Stub", nullptr, false},
  };
  net::ReportDispatcher dispatcher(rows, world.net.identity, listeners);
  dispatcher.connectOperation(QStringLiteral("SendARReportAgingTurbo"), [&world](net::ReportRequest r) {
    return reports::SendARReportAgingTurbo(world.ctx, std::move(r));
  });
  dispatcher.connectOperation(QStringLiteral("Stub"), [](net::ReportRequest r) {
    return bench::TurboStub(std::move(r), kBatch, kEnd, kRecordWidth);
  });
  net::FamilyService service(world.net.env, net::ReportRules(), dispatcher);
  if (!service.listen(0, QHostAddress::LocalHost)) return 1;

  const QByteArray turbo = "@@GetAll-ARReportAgingTurbo@@" + QByteArray(20, ' ') + QByteArray(20, ' ') + "0";
  // The aging header and the prepare message are acknowledged plainly.
  const bench::StubAndReport run = bench::RunStubThenReport(
      app, service.port(), outlets, turbo, bench::TurboReplies(kBatch, kEnd, kRecordWidth, QByteArray()));
  service.closeAll();
  world.net.scheduler.drain();

  if (run.reportRecords != outlets || run.stubRecords != outlets) {
    std::fprintf(stderr, "aging_bench: a run failed (%ld and %ld records of %d)\n", run.reportRecords,
                 run.stubRecords, outlets);
    return 1;
  }
  std::printf("outlets: %d\n", outlets);
  std::printf("turbo aging:   %.3f s, %.1f us/record\n", run.reportSeconds,
              1e6 * run.reportSeconds / outlets);
  std::printf("core batches:  %.3f s, %.1f us/record\n", run.stubSeconds, 1e6 * run.stubSeconds / outlets);
  std::printf("ratio (aging per record / batches per record): %.2f\n", run.reportSeconds / run.stubSeconds);
  std::printf("serving thread CPU: aging %.1f us/record, batches %.1f us/record, ratio %.2f\n",
              1e6 * run.reportServerCpu / outlets, 1e6 * run.stubServerCpu / outlets,
              run.reportServerCpu / run.stubServerCpu);
  reports::CardWalk walk = reports::AgingCardWalk(*summaryDb, site);
  const double reads = bench::ReadsAlone(*summaryDb, site, [&walk](const dao::Recordset& row) {
    return walk.rowsOf(reports::TextOf(row, QStringLiteral("OutletCode"))).ok();
  });
  std::printf("database reads alone: %.3f s, %.1f us/record (%.2f times the batches per record)\n", reads,
              1e6 * reads / outlets, reads / run.stubSeconds);
  std::printf("peak memory of the report run above its start: %ld KiB\n", run.peakKiB);
  return 0;
}
