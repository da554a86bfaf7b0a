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
#include "turbo_bench.h"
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

  const bench::TurboReport summary{
      "reports_bench",
      "summary",
      {29, "@@GetAll-ARReportSummaryTurbo@@", net::TokenCompare::Prefix, net::ReportPrep::TurboWithCopy,
       "SendARReportSummaryTurbo", nullptr, false},
      [&world](net::ReportRequest r) { return reports::SendARReportSummaryTurbo(world.ctx, std::move(r)); },
      kBatch,
      kEnd,
      kRecordWidth,
      std::nullopt};
  const std::optional<bench::StubAndReport> run = bench::RunTurboAgainstStub(app, world, summary, outlets);
  if (!run) return 1;
  reports::OpenGiroWalk walk(*summaryDb, site);
  const double reads = bench::ReadsAlone(*summaryDb, site, [&walk](const dao::Recordset& row) {
    return walk
        .giros(reports::TextOf(row, QStringLiteral("OutletCode")),
               reports::TextOf(row, QStringLiteral("GroupProductCode")))
        .ok();
  });
  bench::PrintReadsAndMemory(reads, *run, outlets);
  return 0;
}
