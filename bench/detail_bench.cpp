// The Turbo AR detail of all customers over N outlets of 10 invoice rows each (every summary row off by
// one invoice, so each is rewritten; no customer look-ups) streamed to a loopback client that
// acknowledges the header and every batch, against a floor measured in the same run: a stub that sends
// the same number of 970-character records through the core's batches without reading anything, plus
// the same N summary-row rewrites (one transaction each: the card's count and sums read, the row
// written) by raw prepared SQLite statements. Prints the report, its rewrites alone (the same repairs
// through the database layer, timed on their own) and the two floors apart, the time per
// record of the report and of the floor, their ratio (the goal: at most 1.5), and the peak memory of
// the report run above its start (run it with 5000 and 25000 outlets: it must stay flat beyond the
// database layer's snapshot budget).
// Usage: detail_bench [outlets] (default 5000).

#include <sqlite3.h>

#include <cstdio>

#include "ar_report_tables.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/resume.h"
#include "dao/transaction.h"
#include "database/layouts/ar_layouts.h"
#include "report_world.h"
#include "reports/ar_reports.h"
#include "reports/detail_reports.h"

using namespace si;

namespace {

const QByteArray kBatch = "@@ARAgingDetailInvoice-InProgress@@";
const QByteArray kEnd = "@@EOF-ARReportDetailTurbo@@";
const QByteArray kHeader = "@@SendingARReportHeaderAging@@";
constexpr int kRecordWidth = 970;
constexpr int kRowsPerOutlet = 10;

bool Populate(dao::Database& db, const QString& site, int outlets) {
  return bench::FillARTables(
      db, site, outlets,
      [](int k, const QString& outlet, dao::Recordset& summary, dao::Recordset& card, dao::Resume& r) {
        bench::AddSummaryRow(summary, r, outlet, k, kRowsPerOutlet - 1, {1, 1, 1, 1, 1});
        for (int g = 0; g < kRowsPerOutlet; ++g) {
          r(card.addNew());
          r(card.setValue(QStringLiteral("CustomerCode"), dao::Value::text(outlet)));
          r(card.setValue(QStringLiteral("NumberTRN"),
                          dao::Value::text(QStringLiteral("I%1-%2").arg(k).arg(g))));
          r(card.setValue(QStringLiteral("GroupProduct"), dao::Value::text(QStringLiteral("G1"))));
          r(card.setValue(QStringLiteral("TypeOfTRN"), dao::Value::integer(g % 3 == 0 ? 16 : 9)));
          r(card.setValue(QStringLiteral("DateTRN"), dao::Value::date(45300 + g)));
          r(card.setValue(QStringLiteral("ServerConfirmNumber"),
                          dao::Value::single(static_cast<float>(k * 10 + g))));
          r(card.setValue(QStringLiteral("CreditTerm"), dao::Value::integer(30)));
          r(card.setValue(QStringLiteral("SalesAmount"), dao::Value::dbl(500 + g)));
          r(card.setValue(QStringLiteral("PaymentAmount"), dao::Value::dbl(100)));
          r(card.setValue(QStringLiteral("TaxAmount"), dao::Value::dbl(50)));
          if (g % 2 == 0) {
            r(card.setValue(QStringLiteral("GiroNumber"),
                            dao::Value::text(QStringLiteral("GR%1-%2").arg(k).arg(g))));
            r(card.setValue(QStringLiteral("GiroAccepted"), dao::Value::dbl(250)));
            r(card.setValue(QStringLiteral("GiroDueDate"), dao::Value::date(45400)));
          }
          r(card.update());
        }
      });
}

// Every summary row one invoice off the card.
bool Spoil(sqlite3* db, const QString& site) {
  const QByteArray spoil =
      ("UPDATE ARSummaryOutlet" + site + " SET NumberOfInvoice = NumberOfInvoice - 1").toUtf8();
  return sqlite3_exec(db, spoil.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The report's rewrites alone, through the database layer: every summary row repaired as the report
// repairs it, after the rows are put off again. Seconds, or -1 on a fault.
double LayerRewrites(dao::Database& db, const QString& site) {
  sqlite3* raw = nullptr;
  const bool spoiled = sqlite3_open(db.path().toUtf8().constData(), &raw) == SQLITE_OK && Spoil(raw, site);
  sqlite3_close(raw);
  if (!spoiled) return -1;
  auto rows = db.openRecordset(dao::Query(reports::ARSummaryTable(site)), dao::RecordsetType::Dynaset);
  if (!rows.ok()) return -1;
  QElapsedTimer clock;
  clock.start();
  for (; !rows->eof(); (void)rows->moveNext()) {
    if (!reports::RepairSummaryRow(db, site, *rows).ok()) return -1;
  }
  rows->close();
  return clock.nsecsElapsed() / 1e9;
}

// The floor of the repair: per outlet one transaction that reads the card's count and sums and writes
// the summary row, by raw prepared statements on the same file. Seconds, or -1 on a fault.
double RawRewrites(const QString& path, const QString& site, int outlets) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) return -1;
  const QByteArray sums =
      ("SELECT count(*), total(SalesAmount), total(PaymentAmount), total(CreditNoteAmount), "
       "total(DebetNoteAmount), total(TaxAmount) FROM DetailARCard" +
       site + " WHERE CustomerCode = ? AND GroupProduct = ? AND (TypeOfTRN = 9 OR TypeOfTRN = 16)")
          .toUtf8();
  const QByteArray update =
      ("UPDATE ARSummaryOutlet" + site +
       " SET NumberOfInvoice = ?, SalesAmount = ?, PaymentAmount = ?, CreditNoteAmount = ?, "
       "DebetNoteAmount = ?, TaxAmount = ? WHERE OutletCode = ? AND GroupProductCode = ?")
          .toUtf8();
  // The database layer's journal and syncing, and statistics for the planner as the layer keeps them.
  if (sqlite3_exec(
          db, "PRAGMA journal_mode=TRUNCATE; PRAGMA synchronous=FULL; PRAGMA analysis_limit=1000; ANALYZE",
          nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* write = nullptr;
  bool ok = sqlite3_prepare_v2(db, sums.constData(), -1, &read, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, update.constData(), -1, &write, nullptr) == SQLITE_OK;
  QElapsedTimer clock;
  clock.start();
  for (int k = 0; ok && k < outlets; ++k) {
    const QByteArray outlet = QStringLiteral("O%1").arg(k, 7, 10, QChar('0')).toUtf8();
    ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_bind_text(read, 1, outlet.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(read, 2, "G1", -1, SQLITE_STATIC);
    ok = ok && sqlite3_step(read) == SQLITE_ROW;
    if (ok) {
      sqlite3_bind_int(write, 1, sqlite3_column_int(read, 0));
      for (int c = 1; c <= 5; ++c) sqlite3_bind_double(write, c + 1, sqlite3_column_double(read, c));
      sqlite3_bind_text(write, 7, outlet.constData(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(write, 8, "G1", -1, SQLITE_STATIC);
      ok = sqlite3_step(write) == SQLITE_DONE;
    }
    sqlite3_reset(read);
    sqlite3_reset(write);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  const double seconds = clock.nsecsElapsed() / 1e9;
  sqlite3_finalize(read);
  sqlite3_finalize(write);
  // Off again, so the report has every row to rewrite (a row already right would cost it no write).
  ok = ok && Spoil(db, site);
  sqlite3_close(db);
  return ok ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int outlets = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
  const long cardRows = static_cast<long>(outlets) * kRowsPerOutlet;
  bench::ReportWorld world;
  const QString site = world.siteCode.trimmed();

  auto summaryDb = world.openers.OpenFileInvoiceOnline(0);
  if (!summaryDb.ok() || !Populate(*summaryDb, site, outlets)) {
    std::fprintf(stderr, "detail_bench: the AR tables could not be filled\n");
    return 1;
  }

  net::ListenerSet listeners;
  // The rows this load needs, as the report socket's table has them, and the stub's own row.
  static const std::vector<net::ReportRow> rows = {
      {17, "@@ARReportSendingAccepted@@", net::TokenCompare::Prefix, net::ReportPrep::AckAR, nullptr, nullptr,
       false},
      {33, "@@GetAll-ARReportDetailsTurbo@@", net::TokenCompare::Prefix, net::ReportPrep::TurboDetail,
       "SendARReportDetailTurboAll", "SendARReportDetailTurboCustomer", false},
      {99, "@@Stub@@", net::TokenCompare::Prefix, net::ReportPrep::RestTrimmed, "Stub", nullptr, false},
  };
  net::ReportDispatcher dispatcher(rows, world.net.identity, listeners);
  dispatcher.connectOperation(QStringLiteral("SendARReportDetailTurboAll"), [&world](net::ReportRequest r) {
    return reports::SendARReportDetailTurboAll(world.ctx, std::move(r));
  });
  dispatcher.connectOperation(QStringLiteral("Stub"), [](net::ReportRequest r) {
    return bench::TurboStub(std::move(r), kBatch, kEnd, kRecordWidth, net::TurboBatch::Collect::RecordFirst);
  });
  net::FamilyService service(world.net.env, net::ReportRules(), dispatcher);
  if (!service.listen(0, QHostAddress::LocalHost)) return 1;

  const QByteArray turbo =
      "@@GetAll-ARReportDetailsTurbo@@" + QByteArray(20, ' ') + QByteArray(20, ' ') + "012AllCustomers";
  const double rewriteSeconds = RawRewrites(summaryDb->path(), site, outlets);
  // The report's header is acknowledged plainly.
  const bench::StubAndReport run = bench::RunStubThenReport(
      app, service.port(), cardRows, turbo, bench::TurboReplies(kBatch, kEnd, kRecordWidth, kHeader));
  service.closeAll();
  world.net.scheduler.drain();

  const double layerRewriteSeconds = LayerRewrites(*summaryDb, site);
  if (run.reportRecords != cardRows || run.stubRecords != cardRows || rewriteSeconds < 0 ||
      layerRewriteSeconds < 0) {
    std::fprintf(stderr, "detail_bench: a run failed (%ld and %ld records of %ld)\n", run.reportRecords,
                 run.stubRecords, cardRows);
    return 1;
  }
  const double floor = run.stubSeconds + rewriteSeconds;
  std::printf("outlets: %d, card rows: %ld\n", outlets, cardRows);
  std::printf("turbo detail (stream and rewrites): %.3f s, %.1f us/record\n", run.reportSeconds,
              1e6 * run.reportSeconds / cardRows);
  std::printf("its rewrites alone, through layer:  %.3f s, %.1f us/outlet\n", layerRewriteSeconds,
              1e6 * layerRewriteSeconds / outlets);
  std::printf("core batches (stream floor):        %.3f s, %.1f us/record\n", run.stubSeconds,
              1e6 * run.stubSeconds / cardRows);
  std::printf("raw rewrites (rewrite floor):       %.3f s, %.1f us/outlet\n", rewriteSeconds,
              1e6 * rewriteSeconds / outlets);
  std::printf("ratio (detail per record / floor per record): %.2f\n", run.reportSeconds / floor);
  std::printf("peak memory of the report run above its start: %ld KiB\n", run.peakKiB);
  return 0;
}
