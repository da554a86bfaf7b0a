// The invoice-header log of one week of N header rows (no day, column or payment condition) streamed to
// a loopback client that acknowledges every record, against a stub that sends N records of the same
// width through the core's plain ReportStream without reading anything, in the same run. Prints the time
// per record of both, their ratio (the goal: at most 1.5) and the peak memory of the query run above the
// baseline (it must stay flat in N: within the database layer's snapshot budget plus 4 MB), and the
// time to the log's first record (its snapshot taken).
// Usage: invoice_log_bench [rows] (default 50000).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

#include "dao/engine.h"
#include "dao/recordset.h"
#include "dao/resume.h"
#include "dao/transaction.h"
#include "database/layouts/invoice_layouts.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "database/password_state.h"
#include "net/family_service.h"
#include "net/frame.h"
#include "net/reassembler.h"
#include "net/report_dispatch.h"
#include "net/report_stream.h"
#include "peak_memory.h"
#include "platform/headless_prompter.h"
#include "platform/system_library.h"
#include "platform/timer_service.h"
#include "reports/invoice_log.h"

using namespace si;

namespace {

// Padded to 20 bytes, it leads every request and is also the service's identity version. RunStream
// drops this field from each reply with mid(20).
const QByteArray kVersion = QByteArray("SISERVER 1.0.0").leftJustified(20, ' ');
// Padded to 20 bytes in each request, and set as the service's connection password.
const QByteArray kPassword = "bench";
const QByteArray kRecord = "@@SendingInvoiceLogFromServer@@";
const QByteArray kEnd = "@@EOF-InvoiceLogFromServer@@";
const QByteArray kAck = "@@SAReportSendingAccepted@@";
const QString kPeriod = QStringLiteral("20240302");
// A reply, once its 20-byte lead field is dropped, must be exactly this long to count as a record.
// The stub pads its records to this width.
constexpr int kRecordWidth = 1981;

// Version field, password field and command, framed by FrameMessage.
QByteArray Request(const QByteArray& command) {
  return net::FrameMessage(kVersion + kPassword.leftJustified(20, ' ') + command);
}

// One stream over a blocking client: sends the request, acknowledges every record with its count, and
// returns the records of full width received (-1 on a fault). `first`, when given, gets the seconds to
// the first record.
long RunStream(quint16 port, const QByteArray& command, double* seconds, double* first = nullptr) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(5000)) return -1;
  // Disables Nagle's delay so each small acknowledgement leaves at once rather than waiting to be
  // combined.
  socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  net::Reassembler reassembler;
  std::vector<QByteArray> ready;
  QElapsedTimer clock;
  clock.start();
  socket.write(Request(command));
  long records = 0;
  for (;;) {
    // Blocks until at least one whole frame is ready. One read can complete several frames, and
    // those are queued in order.
    while (ready.empty()) {
      if (!socket.waitForReadyRead(30000)) return -1;
      for (QByteArray& b : reassembler.push(socket.readAll())) ready.push_back(std::move(b));
    }
    const QByteArray reply = ready.front().mid(20);
    ready.erase(ready.begin());
    if (reply.startsWith(kEnd)) break;
    // Any reply other than a full-width record or the end token ends the run with -1.
    if (!reply.startsWith(kRecord) || reply.size() != kRecordWidth) return -1;
    if (++records == 1 && first) *first = clock.nsecsElapsed() / 1e9;
    // Each acknowledgement carries the running count, for example kAck followed by "1", then "2".
    // The stub's rules take the delivered count from that number.
    socket.write(Request(kAck + QByteArray::number(records)));
    socket.flush();
  }
  *seconds = clock.nsecsElapsed() / 1e9;
  return records;
}

// N header rows of one week, every text column at full width so the records carry real text.
bool Populate(dao::Database& db, const QString& table, int rows) {
  if (!database::CreateInvoiceHeaderLogTable(db, table).ok()) return false;
  auto transaction = db.beginTransaction();
  if (!transaction.ok()) return false;
  auto header = db.openRecordset(table);
  if (!header.ok()) return false;
  // Pads the stem and number with 'x' to the width without truncating, so ("O", 7, 12) gives
  // "O7xxxxxxxxxx".
  auto text = [](const char* stem, int k, int width) {
    return dao::Value::text(QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(k).leftJustified(width, 'x'));
  };
  // Collects each call's result. The loop keeps going after a failure, and the failure is checked
  // once at the end.
  dao::Resume r;
  for (int k = 0; k < rows; ++k) {
    r(header->addNew());
    // Seven consecutive dates, cycled by k % 7, so all rows fall in one week.
    r(header->setValue(QStringLiteral("DateInvoice"), dao::Value::date(45352 + k % 7)));
    r(header->setValue(QStringLiteral("NumberInvoice"),
                       dao::Value::text(QStringLiteral("INV/%1").arg(k, 8, 10, QChar('0')))));
    r(header->setValue(QStringLiteral("OutletCode"), text("O", k % 2000, 12)));
    r(header->setValue(QStringLiteral("OutletType"), dao::Value::text(QStringLiteral("RETAIL"))));
    r(header->setValue(QStringLiteral("OutletName"), text("Outlet ", k % 2000, 50)));
    r(header->setValue(QStringLiteral("UnderSubRoute"), text("SR", k % 50, 20)));
    r(header->setValue(QStringLiteral("CreditLimit"), dao::Value::dbl(5000000)));
    r(header->setValue(QStringLiteral("SalesmanCode"), text("S", k % 20, 12)));
    r(header->setValue(QStringLiteral("PaymentMethod"), dao::Value::integer(k % 2)));
    r(header->setValue(QStringLiteral("TotalTaxAmount"), dao::Value::dbl(1234.5)));
    r(header->setValue(QStringLiteral("NumberOfItem"), dao::Value::integer(20)));
    r(header->setValue(QStringLiteral("SubTotalAmount"), dao::Value::dbl(12345 + k)));
    r(header->setValue(QStringLiteral("TotalNetValue"), dao::Value::dbl(13579.25 + k)));
    r(header->setValue(QStringLiteral("WareHouseCode"), dao::Value::text(QStringLiteral("W1"))));
    // Twenty detail records per header, matching NumberOfItem: k = 2 gives 41 to 60.
    r(header->setValue(QStringLiteral("DetailRecNoStart"), dao::Value::single(20 * k + 1)));
    r(header->setValue(QStringLiteral("DetailRecNoEnd"), dao::Value::single(20 * k + 20)));
    r(header->setValue(QStringLiteral("CompanyName"), text("Company ", 1, 50)));
    r(header->setValue(QStringLiteral("CompanyAddress1"), text("Street ", 1, 50)));
    r(header->setValue(QStringLiteral("CustAddr1"), text("Road ", k % 2000, 50)));
    r(header->setValue(QStringLiteral("CustTaxName"), text("Tax name ", k % 2000, 50)));
    r(header->setValue(QStringLiteral("Status"), dao::Value::integer(1)));
    r(header->setValue(QStringLiteral("GroupProduct"), dao::Value::text(QStringLiteral("$General$"))));
    r(header->setValue(QStringLiteral("SecondDate"), dao::Value::date(45353 + k % 7)));
    r(header->setValue(QStringLiteral("CallsBy"), dao::Value::text(QStringLiteral("Bench"))));
    r(header->update());
  }
  // The recordset is closed before the transaction commits.
  header->close();
  if (r.failed()) std::fprintf(stderr, "%s\n", qPrintable(r.last().description));
  return !r.failed() && transaction->commit().ok();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Any argument is raised to at least 1 row.
  const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 50000;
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

  {
    (void)openers.OpenFileInvoiceOnline(0);  // makes the data folder
    database::OpenOptions options;
    options.workspace = QStringLiteral("DatabaseHistory");
    // Opens the year file named by the period's first four characters, 2024, in the
    // DatabaseHistory workspace. Populate fills the header table there.
    auto history = protocol.Open(database::FileOpeners::SvTrnSI(kPeriod.left(4)), options);
    const QString table = QStringLiteral("InvoiceHeaderLogFilePeriod") + kPeriod + siteCode.trimmed();
    if (!history.ok()) std::fprintf(stderr, "%s\n", qPrintable(history.error().description));
    if (!history.ok() || !Populate(*history, table, rows)) {
      std::fprintf(stderr, "invoice_log_bench: the header log could not be filled\n");
      return 1;
    }
  }

  net::ListenerSet listeners;
  // The rows this load needs, as the report socket's table has them, and the stub's own row.
  static const std::vector<net::ReportRow> reportRows = {
      {15, "@@SAReportSendingAccepted@@", net::TokenCompare::Prefix, net::ReportPrep::AckSA, nullptr, nullptr,
       false},
      {16, "@@GetInvoiceFromServerLogPeriod@@", net::TokenCompare::Prefix, net::ReportPrep::Cut,
       "SendInvoiceLogFromServer", nullptr, false},
      {99, "@@Stub@@", net::TokenCompare::Prefix, net::ReportPrep::RestTrimmed, "Stub", nullptr, false},
  };
  net::ReportDispatcher dispatcher(reportRows, identity, listeners);
  // The name matches the operation that report row 16 routes to, so the query command reaches
  // SendInvoiceLogFromServer with ctx.
  dispatcher.connectOperation(QStringLiteral("SendInvoiceLogFromServer"), [&ctx](net::ReportRequest r) {
    return reports::SendInvoiceLogFromServer(ctx, std::move(r));
  });
  dispatcher.connectOperation(QStringLiteral("Stub"), [](net::ReportRequest r) -> QCoro::Task<> {
    net::StreamRules rules;
    rules.field = net::AckField::SA;
    rules.delivered = net::StreamRules::Delivered::CountIsAckNumber;
    // The first and later reply periods are both taken from the connection's environment timings.
    rules.period = rules.firstPeriod = r.conn.connection().env().timings.replyPeriod;
    rules.resendEnd = true;
    net::ReportStream stream(r.conn, rules);
    // With RestTrimmed, "@@Stub@@200" leaves "200" as the argument.
    const int n = r.argument.toInt();
    for (int i = 0; i < n; ++i) {
      // The counter is padded with spaces to full width, so i = 3 gives kRecord, "3", then spaces.
      QByteArray record = kRecord + QByteArray::number(i).leftJustified(kRecordWidth - kRecord.size(), ' ');
      // A false result from record ends the stub without sending the end token.
      if (!co_await stream.record(std::move(record))) co_return;
    }
    co_await stream.end(kEnd);
  });
  net::FamilyService service(env, net::ReportRules(), dispatcher);
  // Port 0 lets the system choose a port, which the client thread reads back through
  // service.port().
  if (!service.listen(0, QHostAddress::LocalHost)) return 1;

  const QByteArray blank(20, ' ');
  // Command token, the period padded by 12 spaces, then six 20-byte fields: blanks and "0" values.
  const QByteArray query = "@@GetInvoiceFromServerLogPeriod@@" + kPeriod.toLatin1() + QByteArray(12, ' ') +
                           blank + QByteArray("0").leftJustified(20, ' ') + blank +
                           QByteArray("0").leftJustified(20, ' ') + QByteArray("0").leftJustified(20, ' ');
  double querySeconds = -1;
  double queryFirst = -1;
  double stubSeconds = -1;
  long queryRecords = -1;
  long stubRecords = -1;
  long baseline = 0;
  long peak = 0;
  // The blocking client runs on its own thread, so the main thread's event loop can serve the
  // service meanwhile.
  std::thread client([&] {
    double warm = 0;
    // A 200-record warm-up whose time is discarded.
    RunStream(service.port(), "@@Stub@@200", &warm);
    stubRecords = RunStream(service.port(), "@@Stub@@" + QByteArray::number(rows), &stubSeconds);
    // The memory baseline is taken and the peak reset after the stub runs, so the peak covers only
    // the query run.
    baseline = bench::CurrentKiB();
    bench::ResetPeak();
    queryRecords = RunStream(service.port(), query, &querySeconds, &queryFirst);
    peak = bench::PeakKiB();
    // Queued onto the application's thread, so quit runs inside its event loop rather than on the
    // client thread.
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  app.exec();
  client.join();
  service.closeAll();
  // The service is closed before the scheduler is drained.
  scheduler.drain();

  // Both streams must have delivered every row; a -1 or short count fails the run.
  if (queryRecords != rows || stubRecords != rows) {
    std::fprintf(stderr, "invoice_log_bench: a run failed (%ld and %ld records of %d)\n", queryRecords,
                 stubRecords, rows);
    return 1;
  }
  std::printf("header rows: %d\n", rows);
  std::printf("header log:   %.3f s, %.1f us/record\n", querySeconds, 1e6 * querySeconds / rows);
  std::printf("header log's first record after %.3f s\n", queryFirst);
  std::printf("plain stream: %.3f s, %.1f us/record\n", stubSeconds, 1e6 * stubSeconds / rows);
  // Both runs sent the same number of records, so the ratio of total times equals the ratio per
  // record.
  std::printf("ratio (log per record / stream per record): %.2f\n", querySeconds / stubSeconds);
  std::printf("peak memory of the query run above its start: %ld KiB\n", peak - baseline);
  return 0;
}
