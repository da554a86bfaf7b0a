// The Turbo AR summary of N outlets (one or two giro rows each, no customer look-ups) streamed to a
// loopback client that acknowledges every batch, against a stub that sends N records of the same width
// through the core's batches without reading anything, in the same run. Prints the time per record of
// both, their ratio (the goal: at most 1.5) and the peak memory of the report run above the baseline
// (it must not grow with N beyond the database layer's snapshot budget).
// Usage: reports_bench [outlets] (default 10000).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

#include "dao/engine.h"
#include "dao/recordset.h"
#include "dao/resume.h"
#include "dao/transaction.h"
#include "database/layouts/ar_layouts.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "database/password_state.h"
#include "net/family_service.h"
#include "net/frame.h"
#include "net/reassembler.h"
#include "net/report_dispatch.h"
#include "net/turbo_batch.h"
#include "peak_memory.h"
#include "report_reads.h"
#include "platform/headless_prompter.h"
#include "platform/system_library.h"
#include "platform/timer_service.h"
#include "reports/ar_reports.h"
#include "reports/summary_reports.h"

using namespace si;
using bench::CurrentKiB;
using bench::PeakKiB;
using bench::ResetPeak;

namespace {

const QByteArray kVersion = QByteArray("SISERVER 1.0.0").leftJustified(20, ' ');
const QByteArray kPassword = "bench";
const QByteArray kBatch = "@@ARReportSummaryTurbo-InProgress@@";
const QByteArray kEnd = "@@EOF-ARReportSummaryTurbo@@";
constexpr int kRecordWidth = 730;

QByteArray Request(const QByteArray& command) {
  return net::FrameMessage(kVersion + kPassword.leftJustified(20, ' ') + command);
}

// One report over a blocking client: sends the request, acknowledges every batch with its count, and
// returns the records received (-1 on a fault).
long RunReport(quint16 port, const QByteArray& command, double* seconds) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(5000)) return -1;
  socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  net::Reassembler reassembler;
  std::vector<QByteArray> ready;
  QElapsedTimer clock;
  clock.start();
  socket.write(Request(command));
  long records = 0;
  for (;;) {
    while (ready.empty()) {
      if (!socket.waitForReadyRead(30000)) return -1;
      for (QByteArray& b : reassembler.push(socket.readAll())) ready.push_back(std::move(b));
    }
    const QByteArray reply = ready.front().mid(20);
    ready.erase(ready.begin());
    if (reply.startsWith(kEnd)) {
      records += (reply.size() - kEnd.size()) / kRecordWidth;
      break;
    }
    if (!reply.startsWith(kBatch)) return -1;
    records += (reply.size() - kBatch.size() - 20) / kRecordWidth;
    socket.write(Request("@@ARReportSendingAccepted@@" + reply.mid(kBatch.size(), 20).trimmed()));
    socket.flush();
  }
  *seconds = clock.nsecsElapsed() / 1e9;
  return records;
}

bool Populate(dao::Database& db, const QString& site, int outlets) {
  if (!database::CreateARSummaryTable(db, reports::ARSummaryTable(site)).ok()) return false;
  if (!database::CreateARCardTable(db, reports::ARCardTable(site)).ok()) return false;
  auto transaction = db.beginTransaction();
  if (!transaction.ok()) return false;
  auto summary = db.openRecordset(reports::ARSummaryTable(site));
  auto card = db.openRecordset(reports::ARCardTable(site));
  if (!summary.ok() || !card.ok()) return false;
  dao::Resume r;
  for (int k = 0; k < outlets; ++k) {
    const QString outlet = QStringLiteral("O%1").arg(k, 7, 10, QChar('0'));
    r(summary->addNew());
    r(summary->setValue(QStringLiteral("OutletCode"), dao::Value::text(outlet)));
    r(summary->setValue(QStringLiteral("SubRouteCode"),
                        dao::Value::text(QStringLiteral("SR%1").arg(k % 50))));
    r(summary->setValue(QStringLiteral("SalesmanCode"), dao::Value::text(QStringLiteral("S%1").arg(k % 20))));
    r(summary->setValue(QStringLiteral("GroupProductCode"), dao::Value::text(QStringLiteral("G1"))));
    r(summary->setValue(QStringLiteral("OutletType"), dao::Value::text(QStringLiteral("RETAIL"))));
    r(summary->setValue(QStringLiteral("NumberOfInvoice"), dao::Value::integer(2)));
    r(summary->setValue(QStringLiteral("SalesAmount"), dao::Value::dbl(1000 + k)));
    r(summary->setValue(QStringLiteral("PaymentAmount"), dao::Value::dbl(10)));
    r(summary->setValue(QStringLiteral("CreditNoteAmount"), dao::Value::dbl(0)));
    r(summary->setValue(QStringLiteral("DebetNoteAmount"), dao::Value::dbl(0)));
    r(summary->setValue(QStringLiteral("TaxAmount"), dao::Value::dbl(100)));
    r(summary->update());
    for (int g = 0; g <= k % 2; ++g) {
      r(card->addNew());
      r(card->setValue(QStringLiteral("CustomerCode"), dao::Value::text(outlet)));
      r(card->setValue(QStringLiteral("NumberTRN"),
                       dao::Value::text(QStringLiteral("I%1-%2").arg(k).arg(g))));
      r(card->setValue(QStringLiteral("GroupProduct"), dao::Value::text(QStringLiteral("G1"))));
      r(card->setValue(QStringLiteral("TypeOfTRN"), dao::Value::integer(9)));
      r(card->setValue(QStringLiteral("DateTRN"), dao::Value::date(45300)));
      r(card->setValue(QStringLiteral("SalesAmount"), dao::Value::dbl(500)));
      r(card->setValue(QStringLiteral("GiroNumber"),
                       dao::Value::text(QStringLiteral("GR%1-%2").arg(k).arg(g))));
      r(card->setValue(QStringLiteral("GiroAccepted"), dao::Value::dbl(250)));
      r(card->update());
    }
  }
  summary->close();
  card->close();
  return !r.failed() && transaction->commit().ok();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int outlets = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
  QTemporaryDir folder;
  dao::Engine engine;
  platform::SystemLibrary library(folder.path(), QStringLiteral("BEN"), database::MakeFormatProbe(engine));
  library.Initialize();
  database::PasswordState passwords =
      database::PasswordState::FromPieces(platform::PasswordPieces::Build(), QStringLiteral("pw"));
  platform::HeadlessPrompter prompter;
  database::OpenProtocol protocol(engine, library, prompter, passwords, folder.path(), library.SiteCode());
  database::CurrentPeriod period;
  database::FileOpeners openers(protocol, period);
  const QString siteCode = library.SiteCode();
  const double workingDate = 45357;

  net::Scheduler scheduler;
  net::OperationRegistry registry;
  platform::QtTimerService timers;
  net::ServiceIdentity identity;
  identity.versionField = kVersion;
  identity.connectionPassword = kPassword;
  net::Counters counters;
  net::NetEnv env{scheduler, registry, timers, identity, counters, prompter, {}};
  net::ModuleMap moduleMap;
  const QString lookupPassword;
  reports::ReportContext ctx{
      protocol, openers, workingDate, siteCode,
      net::LookupContext{env, moduleMap, lookupPassword, net::kCallCyclePort, net::kInventoryPort, {}}};

  auto summaryDb = openers.OpenFileInvoiceOnline(0);
  if (!summaryDb.ok() || !Populate(*summaryDb, siteCode.trimmed(), outlets)) {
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
  net::ReportDispatcher dispatcher(rows, identity, listeners);
  dispatcher.connectOperation(QStringLiteral("SendARReportSummaryTurbo"), [&ctx](net::ReportRequest r) {
    return reports::SendARReportSummaryTurbo(ctx, std::move(r));
  });
  dispatcher.connectOperation(QStringLiteral("Stub"), [](net::ReportRequest r) -> QCoro::Task<> {
    net::TurboBatch batch(r.conn, kBatch);
    const int n = r.argument.toInt();
    for (int i = 0; i < n; ++i) {
      QByteArray record = QByteArray::number(i).leftJustified(kRecordWidth, ' ');
      if (!co_await batch.add(std::move(record))) co_return;
    }
    co_await batch.end(kEnd);
  });
  net::FamilyService service(env, net::ReportRules(), dispatcher);
  if (!service.listen(0, QHostAddress::LocalHost)) return 1;

  const QByteArray turbo =
      "@@GetAll-ARReportSummaryTurbo@@" + QByteArray(20, ' ') + QByteArray(20, ' ') + "0";
  double reportSeconds = -1;
  double stubSeconds = -1;
  long reportRecords = -1;
  long stubRecords = -1;
  long baseline = 0;
  long peak = 0;
  std::thread client([&] {
    double warm = 0;
    RunReport(service.port(), "@@Stub@@200", &warm);
    stubRecords = RunReport(service.port(), "@@Stub@@" + QByteArray::number(outlets), &stubSeconds);
    baseline = CurrentKiB();
    ResetPeak();
    reportRecords = RunReport(service.port(), turbo, &reportSeconds);
    peak = PeakKiB();
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  app.exec();
  client.join();
  service.closeAll();
  scheduler.drain();

  if (reportRecords != outlets || stubRecords != outlets) {
    std::fprintf(stderr, "reports_bench: a run failed (%ld and %ld records of %d)\n", reportRecords,
                 stubRecords, outlets);
    return 1;
  }
  std::printf("outlets: %d\n", outlets);
  std::printf("turbo summary: %.3f s, %.1f us/record\n", reportSeconds, 1e6 * reportSeconds / outlets);
  std::printf("core batches:  %.3f s, %.1f us/record\n", stubSeconds, 1e6 * stubSeconds / outlets);
  std::printf("ratio (summary per record / batches per record): %.2f\n", reportSeconds / stubSeconds);
  reports::OpenGiroWalk walk(*summaryDb, siteCode.trimmed());
  const double reads = bench::ReadsAlone(*summaryDb, siteCode.trimmed(), [&walk](const dao::Recordset& row) {
    return walk.giros(reports::TextOf(row, QStringLiteral("OutletCode")),
                      reports::TextOf(row, QStringLiteral("GroupProductCode")))
        .ok();
  });
  std::printf("database reads alone: %.3f s, %.1f us/record (%.2f times the batches per record)\n", reads,
              1e6 * reads / outlets, reads / stubSeconds);
  std::printf("peak memory of the report run above its start: %ld KiB\n", peak - baseline);
  return 0;
}
