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
#include "turbo_bench.h"
#include "reports/aging_bounds.h"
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
  // The bounds as a site keeps them after its first aging report: their table is made once, not in the
  // timed run.
  if (!reports::LoadAgingBounds(*summaryDb, site).ok()) {
    std::fprintf(stderr, "aging_bench: the aging bounds could not be read\n");
    return 1;
  }

  // The aging header and the prepare message are acknowledged plainly.
  const bench::TurboReport aging{
      "aging_bench",
      "aging",
      {25, "@@GetAll-ARReportAgingTurbo@@", net::TokenCompare::Prefix, net::ReportPrep::Turbo,
       "SendARReportAgingTurbo", nullptr, false},
      [&world](net::ReportRequest r) { return reports::SendARReportAgingTurbo(world.ctx, std::move(r)); },
      kBatch,
      kEnd,
      kRecordWidth,
      QByteArray()};
  const std::optional<bench::StubAndReport> run = bench::RunTurboAgainstStub(app, world, aging, outlets);
  if (!run) return 1;
  reports::CardWalk walk = reports::AgingCardWalk(*summaryDb, site);
  const double reads = bench::ReadsAlone(*summaryDb, site, [&walk](const dao::Recordset& row) {
    return walk.rowsOf(reports::TextOf(row, QStringLiteral("OutletCode"))).ok();
  });
  bench::PrintReadsAndMemory(reads, *run, outlets);
  return 0;
}
