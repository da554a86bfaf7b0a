/*
 * Holds what the AR floor benchmarks share: request frames and fixed-width records, batches of
 * test invoices, blocking loopback clients, the in-process server, pre-booking of its AR card, raw
 * SQLite helpers for the storage floor, and the driver that prints the table. RunFloorTable
 * creates the batches and passes them through Prebook. It then times each batch with RunLoad
 * against the server and the echo server, and times the matching floor batch through the
 * benchmark's storage function over copied files. All booking and the warm-up must come before the
 * copy, because the floor works only on what the copy holds.
 */
#include "ar_load.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "ar/ar_tables.h"
#include "dao/recordset.h"
#include "dao/transaction.h"
#include "database/layouts/ar_layouts.h"
#include "dispatch/invoice_route.h"
#include "loopback_sockets.h"
#include "text/day_serial.h"

namespace si::bench {

namespace {

// A body of 45 bytes gets the header " 45" padded with spaces to 10 characters. The header is a
// space and the decimal size, so any size of up to nine digits fits.
QByteArray Frame(const QByteArray& body) {
  return (" " + QByteArray::number(body.size())).leftJustified(10, ' ') + body;
}

}  // namespace

// Version and password each take 20 characters, so the command starts 40 bytes into the body,
// which is 50 bytes into the frame.
QByteArray RequestFrame(const QByteArray& command) {
  return Frame(QByteArray(kVersion).leftJustified(20, ' ') + QByteArray(kPassword).leftJustified(20, ' ') +
               command);
}

QString FixedRecord(int length, std::initializer_list<std::pair<int, QString>> fields) {
  QString record(length, QLatin1Char(' '));
  // Fields are written in the order given, each over 20 characters at position - 1, so a later
  // field wins where two overlap. For example, {41, "123"} fills 0-based characters 40 to 59.
  // Texts of at most 20 characters keep the record at `length`.
  for (const auto& [position, text] : fields) {
    record.replace(position - 1, 20, text.leftJustified(20, QLatin1Char(' ')));
  }
  return record;
}

std::vector<Invoice> Batch(const QString& name, int count, int& nextConfirmNumber) {
  std::vector<Invoice> invoices;
  // With name "S0", count 3 and next 100, this yields S0/0 on OUT0 with 100 (settles), S0/1 on
  // OUT1 with 101, and S0/2 on OUT2 with 102 (settles), and next becomes 103.
  for (int i = 0; i < count; ++i) {
    invoices.push_back({QStringLiteral("%1/%2").arg(name).arg(i), QStringLiteral("OUT%1").arg(i % kOutlets),
                        nextConfirmNumber + i, i % 2 == 0});
  }
  nextConfirmNumber += count;
  return invoices;
}

LoadResult RunLoad(quint16 port, int connections, const std::vector<QByteArray>& commands,
                   const QByteArray& accepted, bool quitLoop) {
  // Command i goes to connection i % connections, so `connections` must be at least one.
  std::vector<std::vector<QByteArray>> frames(connections);
  for (std::size_t i = 0; i < commands.size(); ++i)
    frames[i % connections].push_back(RequestFrame(commands[i]));
  std::atomic<int> running{connections};
  std::atomic<int> errors{0};
  std::atomic<bool> go{false};
  Clock::time_point end;
  std::vector<std::thread> clients;
  for (int c = 0; c < connections; ++c) {
    clients.emplace_back([&, c] {
      // Each thread connects before waiting for `go`, so the connection set-up falls outside the
      // timed span that starts just before `go` is set.
      const int fd = Connect(port);
      while (!go.load()) std::this_thread::yield();
      for (const QByteArray& frame : frames[c]) {
        // A failed connect or write counts one error and ends that thread's remaining frames. An
        // empty or unaccepted reply counts one error, and the thread goes on.
        if (fd < 0 || !WriteAll(fd, frame)) {
          ++errors;
          break;
        }
        const QByteArray reply = ReadFrame(fd);
        if (reply.isEmpty() || (!accepted.isEmpty() && !reply.contains(accepted))) ++errors;
      }
      if (fd >= 0) ::close(fd);
      // Only the last thread to finish records `end`; the joins below order that write before the
      // result reads it.
      if (--running == 0) {
        end = Clock::now();
        // The quit is queued to the main thread, which is inside exec serving the in-process
        // server. Without quitLoop no Qt loop runs.
        if (quitLoop) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
      }
    });
  }
  const auto start = Clock::now();
  go = true;
  if (quitLoop) QCoreApplication::exec();
  for (auto& t : clients) t.join();
  // `requests` counts every command given, including those that failed.
  return {Seconds(end - start), static_cast<int>(commands.size()), errors.load()};
}

// Members are built in declaration order: clock and computerName before ctx, ctx before serving,
// and serving before both tables and their services.
Server::Server(const QString& folder)
    : ServerFiles(folder),
      NetCore(prompter),
      ctx{protocol,    openers,  period,
          workingDate, siteCode, computerName,
          clock,       folder,   dispatch::InvoicePostingRoute(folder)},
      serving{ctx},
      transactionTable(serving),
      transaction(env, net::TransactionRules(), transactionTable),
      invoiceTable(serving),
      invoice(env, net::InvoiceRules(), invoiceTable) {
  clock.setDate(*text::DateFromDayNumber(workingDate));
  period.LocalPeriodWeek = 2;
  period.LocalPeriodMonth = 3;
  period.ClosingGroupPeriodCodes[0] = QStringLiteral("20240301");
  period.ClosingGroupPeriodCodes[1] = QStringLiteral("20240302");
  identity.versionField = QByteArray(kVersion).leftJustified(20, ' ');
  identity.connectionPassword = kPassword;
  identity.siteCode = siteCode;
  // Port 0 lets the system choose a free port; the bench reads it back through `port`.
  transaction.listen(0, QHostAddress::LocalHost);
  invoice.listen(0, QHostAddress::LocalHost);
}

void Prebook(Server& server, const std::vector<Invoice>& invoices) {
  // If the card's database cannot be opened, nothing is booked. Every other result below is
  // discarded.
  auto summary = server.openers.OpenFileKartuPiutang(0);
  if (!summary) return;
  dao::Database db = *summary;
  const QString card = ar::ARCardTableName(server.siteCode);
  const QString outlets = ar::ARSummaryTableName(server.siteCode);
  auto tx = db.beginTransaction();
  if (!db.openRecordset(card)) (void)database::CreateARCardTable(db, card);
  // The summary rows are made only when their table is missing, so later calls add card rows and
  // keep the existing summaries.
  if (!db.openRecordset(outlets)) {
    (void)database::CreateARSummaryTable(db, outlets);
    auto rs = db.openRecordset(outlets);
    for (int k = 0; k < kOutlets; ++k) {
      (void)rs->addNew();
      (void)rs->setValue(QStringLiteral("OutletCode"), dao::Value::text(QStringLiteral("OUT%1").arg(k)));
      (void)rs->setValue(QStringLiteral("GroupProductCode"), dao::Value::text(QStringLiteral("G1")));
      (void)rs->setValue(QStringLiteral("NumberOfInvoice"), dao::Value::integer(30000));
      (void)rs->setValue(QStringLiteral("PaymentAmount"), dao::Value::dbl(0));
      (void)rs->setValue(QStringLiteral("CreditNoteAmount"), dao::Value::dbl(0));
      (void)rs->update();
    }
  }
  auto rs = db.openRecordset(card);
  for (const Invoice& invoice : invoices) {
    (void)rs->addNew();
    const std::pair<const char*, dao::Value> columns[] = {
        {"ServerConfirmNumber", dao::Value::single(invoice.confirmNumber)},
        {"DateTRN", dao::Value::date(45357)},
        {"CustomerCode", dao::Value::text(invoice.outlet)},
        {"NumberTRN", dao::Value::text(invoice.number)},
        {"TypeOfTRN", dao::Value::integer(9)},
        {"SalesAmount", dao::Value::dbl(kSales)},
        {"TaxAmount", dao::Value::dbl(kTax)},
        {"PaymentAmount", dao::Value::dbl(0)},
        {"CreditNoteAmount", dao::Value::dbl(0)},
        {"DebetNoteAmount", dao::Value::dbl(0)},
        {"CreditTerm", dao::Value::integer(30)},
        {"GroupProduct", dao::Value::text(QStringLiteral("G1"))},
        {"GiroAccepted", dao::Value::dbl(0)}};
    for (const auto& [name, value] : columns) (void)rs->setValue(QString::fromLatin1(name), value);
    (void)rs->update();
  }
  (void)tx->commit();
}

RawFiles::RawFiles(const QString& folder) {
  const QString summary = QDir(folder).filePath(QStringLiteral("SvrSI/SvrSumSI.") + kSite);
  const QString history = QDir(folder).filePath(QStringLiteral("SvrSI/SvTrnSI2024.") + kSite);
  // The files are opened read-write without create, so they must already exist in `folder`. Only
  // exec reports failures.
  sqlite3_open_v2(summary.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
  exec("PRAGMA journal_mode=TRUNCATE; PRAGMA synchronous=FULL");
  // The history file is attached as "h", the schema name the floor statements use for archive and
  // log tables.
  exec("ATTACH '" + history.toStdString() + "' AS h");
  exec("PRAGMA h.journal_mode=TRUNCATE; PRAGMA h.synchronous=FULL");
}

RawFiles::~RawFiles() {
  // The list can hold null entries from failed prepares, and finalizing a null statement does
  // nothing.
  for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
  sqlite3_close(db_);
}

void RawFiles::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "raw: %s: %s\n", sql.c_str(), error ? error : "?");
    sqlite3_free(error);
  }
}

sqlite3_stmt* RawFiles::prepare(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "raw: cannot prepare %s: %s\n", sql.c_str(), sqlite3_errmsg(db_));
  }
  // A failed prepare still stores and returns its null statement.
  statements_.push_back(stmt);
  return stmt;
}

void RawFiles::bindText(sqlite3_stmt* s, int index, const QString& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, which die when this function returns. Characters
  // outside Latin-1 do not survive toLatin1.
  const QByteArray bytes = text.toLatin1();
  sqlite3_bind_text(s, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void RawFiles::bindKey(sqlite3_stmt* s, const Invoice& invoice) {
  bindText(s, 1, invoice.outlet);
  bindText(s, 2, invoice.number);
  // The confirmation number is bound as a double, matching its single-precision column.
  sqlite3_bind_double(s, 3, invoice.confirmNumber);
}

void RawFiles::done(sqlite3_stmt* s) {
  while (sqlite3_step(s) == SQLITE_ROW) {
  }
  // Resetting keeps the bindings, so a statement can be stepped again with the same values or with
  // only some rebound.
  sqlite3_reset(s);
}

RawFiles::SettledMove RawFiles::prepareSettledMove() {
  const std::string site = kSite;
  const std::string card = "main.\"DetailARCard" + site + "\"";
  SettledMove move;
  // The select's column order matters: _rid comes first, then the ten values in the order of the
  // insert's ?1 to ?10. The archive date is fixed at 45357.
  move.rows = prepare(
      "SELECT _rid, ServerConfirmNumber, CustomerCode, DateTRN, NumberTRN, CreditTerm, SalesAmount, "
      "TaxAmount, PaymentAmount, CreditNoteAmount, DebetNoteAmount FROM " +
      card + " WHERE CustomerCode = ?1 AND NumberTRN = ?2 AND ServerConfirmNumber = ?3 ORDER BY DateTRN, NumberTRN");
  move.archive = prepare("INSERT INTO h.\"DetailARCard" + site +
                         "Year2024\" (ServerConfirmNumber, ToDayDate, CustomerCode, DateInv, NumberInv, "
                         "CreditTerm, SalesAmount, TaxAmount, PaymentAmount, CreditNoteAmount, DebetNoteAmount) "
                         "VALUES (?1, 45357, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  move.remove = prepare("DELETE FROM " + card + " WHERE _rid = ?1");
  return move;
}

sqlite3_stmt* RawFiles::prepareConfirmCounter() {
  return prepare("UPDATE main.\"ConfirmNumberTRN" + std::string(kSite) +
                 "\" SET ConfirmNumber = ConfirmNumber + 1");
}

void RawFiles::moveInvoice(const SettledMove& move, const Invoice& invoice) {
  sqlite3_stmt* rows = move.rows;
  sqlite3_stmt* archive = move.archive;
  sqlite3_stmt* remove = move.remove;
  bindKey(rows, invoice);
  std::vector<sqlite3_int64> moved;
  // Each archived row copies select column i into insert parameter i.
  while (sqlite3_step(rows) == SQLITE_ROW) {
    moved.push_back(sqlite3_column_int64(rows, 0));
    for (int i = 1; i <= 10; ++i) sqlite3_bind_value(archive, i, sqlite3_column_value(rows, i));
    done(archive);
  }
  sqlite3_reset(rows);
  // The rows are deleted only after the select is reset, so the card table is not changed while
  // the select still steps over it. When no row matches, nothing moves.
  for (const sqlite3_int64 r : moved) {
    sqlite3_bind_int64(remove, 1, r);
    done(remove);
  }
}

void RawFiles::updateSummary(sqlite3_stmt* select, sqlite3_stmt* update, const Invoice& invoice,
                             double amount) {
  // Only the outlet is bound; when no summary row matches, nothing is updated.
  bindText(select, 1, invoice.outlet);
  if (sqlite3_step(select) != SQLITE_ROW) {
    sqlite3_reset(select);
    return;
  }
  const sqlite3_int64 row = sqlite3_column_int64(select, 0);
  // A settling note of 1100 on a row holding 30000 and 0 writes 29999 and 1100; a partial note of
  // 300 keeps the count and adds 300.
  const sqlite3_int64 count = sqlite3_column_int64(select, 1) - (invoice.settles ? 1 : 0);
  const double total = sqlite3_column_double(select, 2) + amount;
  sqlite3_reset(select);
  sqlite3_bind_int64(update, 1, row);
  sqlite3_bind_int64(update, 2, count);
  sqlite3_bind_double(update, 3, total);
  done(update);
}

void RunFloorTable(const FloorBench& bench, int perConnection1, int perConnection8, int rounds) {
  const auto commandsOf = [&](const std::vector<Invoice>& invoices) {
    std::vector<QByteArray> commands;
    for (const Invoice& invoice : invoices) commands.push_back(bench.command(invoice));
    return commands;
  };
  std::printf("%s; medians of %d rounds\n", bench.title, rounds);
  std::printf("%-12s %10s %12s %12s %12s %12s %8s\n", "connections", bench.perSecond, bench.perItem,
              "protocol ms", "storage ms", "floor ms", "ratio");
  for (const int connections : {1, 8}) {
    // One connection sends perConnection1 requests; eight connections send 8 * perConnection8 in
    // all.
    const int count = connections * (connections == 1 ? perConnection1 : perConnection8);
    QTemporaryDir serverFolder;
    QTemporaryDir floorFolder;
    Server server(serverFolder.path());
    int nextConfirmNumber = 100;
    // Confirmation numbers start at 100. The warm-up takes 100 and 101, then each round takes one
    // server batch and one floor batch, so no two invoices share a number.
    std::vector<Invoice> warm = Batch(QStringLiteral("WARM"), 2, nextConfirmNumber);
    std::vector<std::vector<Invoice>> serverRounds, floorRounds;
    for (int round = 0; round < rounds; ++round) {
      serverRounds.push_back(Batch(QStringLiteral("S%1").arg(round), count, nextConfirmNumber));
      floorRounds.push_back(Batch(QStringLiteral("F%1").arg(round), count, nextConfirmNumber));
    }
    // Every batch is booked before the warm-up, so the copy below already holds the floor rounds'
    // invoices.
    Prebook(server, warm);
    for (const auto& batch : serverRounds) Prebook(server, batch);
    for (const auto& batch : floorRounds) Prebook(server, batch);
    const LoadResult warmed = RunLoad(bench.port(server), 1, commandsOf(warm), bench.accepted, true);
    // The server's files are closed before they are copied.
    server.openers.CloseAll();
    CopyServerFiles(serverFolder.path(), floorFolder.path());
    const auto storage = bench.storage(floorFolder.path());
    EchoServer echoServer;

    std::vector<double> loads, protocols, storages, ratios;
    int errors = warmed.errors;
    for (int round = 0; round < rounds; ++round) {
      const std::vector<QByteArray> commands = commandsOf(serverRounds[round]);
      const LoadResult load = RunLoad(bench.port(server), connections, commands, bench.accepted, true);
      // No accepted check and no Qt loop are used here, because the echo server answers without
      // the main thread's loop.
      const LoadResult echo = RunLoad(echoServer.port, connections, commands, {}, false);
      const double storageFloor = storage(floorRounds[round]);
      errors += load.errors + echo.errors;
      loads.push_back(load.seconds / load.requests);
      protocols.push_back(echo.seconds / echo.requests);
      storages.push_back(storageFloor);
      // A round's ratio is the server's time per request over the sum of the echo's and the
      // storage floor's per-request times.
      ratios.push_back(loads.back() / (protocols.back() + storages.back()));
    }
    // The sockets are closed and the scheduler drained before the server and its temporary folder
    // are destroyed at the end of this pass.
    server.transaction.closeAll();
    server.invoice.closeAll();
    server.scheduler.drain();
    const double perItem = Median(loads);
    // The first column is requests per second (1 / seconds per request). The others are
    // milliseconds per request, and the floor is the sum of the protocol and storage medians.
    std::printf("%-12d %10.1f %12.3f %12.3f %12.3f %12.3f %8.2f%s\n", connections, 1 / perItem, perItem * 1e3,
                Median(protocols) * 1e3, Median(storages) * 1e3, (Median(protocols) + Median(storages)) * 1e3,
                Median(ratios), errors ? "  (errors!)" : "");
  }
}

int FloorMain(int argc, char** argv, const FloorBench& bench) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nsi.*.info=false"));
  // The arguments are taken as given by atoi, with no lower bound.
  const int perConnection1 = argc > 1 ? std::atoi(argv[1]) : 200;
  const int perConnection8 = argc > 2 ? std::atoi(argv[2]) : 50;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  RunFloorTable(bench, perConnection1, perConnection8, rounds);
  return 0;
}

}  // namespace si::bench
