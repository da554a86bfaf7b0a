// Pays invoices of a pre-booked AR card over the transaction socket ("@@SendingARPayment@@", one
// request-reply round trip each), over 1 and over 8 concurrent connections; every other payment
// settles its invoice, which then moves with its payment entry into the year's archive.
//
// Against the floor of one payment:
//   protocol floor: the same round trip, with the same request frame, against an echo server on
//                   loopback;
//   storage floor:  the reads and writes of one payment (the invoice look-ups, the invoice row's update,
//                   the payment entry, for a settling payment the archive rows and the card rows'
//                   deletes, the confirmation counter, the summary row, the payment log row) by raw
//                   prepared SQLite statements in one transaction over the same two files (SvrSumSI with
//                   the history file attached), same journal mode (TRUNCATE) and sync (FULL).
// Goal: the time per payment at most 1.5 times the floor. Rounds alternate the three measurements; the
// table shows medians, the ratio is the median of the rounds' ratios.
// Usage: payment_bench [payments per connection with 1 connection] [with 8 connections] [rounds]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sqlite3.h>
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
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ar/ar_tables.h"
#include "dao/engine.h"
#include "dao/recordset.h"
#include "dao/transaction.h"
#include "database/layouts/ar_layouts.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "database/password_state.h"
#include "dispatch/invoice_route.h"
#include "dispatch/transaction_table.h"
#include "invoice/invoice_context.h"
#include "net/family_service.h"
#include "net/net_env.h"
#include "platform/headless_prompter.h"
#include "platform/system_library.h"
#include "text/day_serial.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kVersion[] = "SISERVER 1.0.0";
constexpr char kPassword[] = "Pass-5x";
constexpr char kSite[] = "BEN";
constexpr int kOutlets = 30;
constexpr double kSales = 1000;
constexpr double kTax = 100;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

QByteArray Frame(const QByteArray& body) {
  return (" " + QByteArray::number(body.size())).leftJustified(10, ' ') + body;
}

QByteArray RequestFrame(const QByteArray& command) {
  return Frame(QByteArray(kVersion).leftJustified(20, ' ') + QByteArray(kPassword).leftJustified(20, ' ') +
               command);
}

// The invoice `index` of a batch: its number, outlet and confirmation number.
struct Invoice {
  QString number;
  QString outlet;
  int confirmNumber = 0;
  bool settles = false;  // paid in full (every other one)
};

Invoice InvoiceOf(const QString& batch, int index, int firstConfirmNumber) {
  return {QStringLiteral("%1/%2").arg(batch).arg(index), QStringLiteral("OUT%1").arg(index % kOutlets),
          firstConfirmNumber + index, index % 2 == 0};
}

QByteArray PaymentCommand(const Invoice& invoice) {
  QString record(480, QLatin1Char(' '));
  const std::pair<int, QString> fields[] = {
      {1, QStringLiteral("PAY-") + invoice.number},
      {21, QStringLiteral("45357")},
      {201, invoice.outlet},
      {241, invoice.number},
      {301, invoice.settles ? QStringLiteral("1100") : QStringLiteral("300")},
      {321, QString::number(invoice.confirmNumber)},
      {441, QStringLiteral("45357")},
      {461, QStringLiteral("G1")}};
  for (const auto& [position, text] : fields) {
    record.replace(position - 1, 20, text.leftJustified(20, QLatin1Char(' ')));
  }
  return "@@SendingARPayment@@xxxxx" + record.toLatin1();
}

// ---- blocking loopback sockets ----

bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

bool ReadAll(int fd, char* into, qsizetype n) {
  qsizetype got = 0;
  while (got < n) {
    const ssize_t r = ::recv(fd, into + got, n - got, 0);
    if (r <= 0) return false;
    got += r;
  }
  return true;
}

// One frame: the whole frame as it came (length field included), empty on a closed socket.
QByteArray ReadFrame(int fd) {
  char field[11] = {};
  if (!ReadAll(fd, field, 10)) return {};
  const qsizetype n = std::strtol(field, nullptr, 10);
  QByteArray frame(10 + n, Qt::Uninitialized);
  std::memcpy(frame.data(), field, 10);
  if (!ReadAll(fd, frame.data() + 10, n)) return {};
  return frame;
}

int Connect(quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct LoadResult {
  double seconds = 0;
  int payments = 0;
  int errors = 0;
};

// `connections` client threads, each paying its share of `invoices` in turn, from a common start to the
// end of the last. With `quitLoop` the last one ends the Qt loop, which serves the in-process server.
LoadResult RunLoad(quint16 port, int connections, const std::vector<Invoice>& invoices, bool quitLoop) {
  std::vector<std::vector<QByteArray>> frames(connections);
  for (std::size_t i = 0; i < invoices.size(); ++i) {
    frames[i % connections].push_back(RequestFrame(PaymentCommand(invoices[i])));
  }
  std::atomic<int> running{connections};
  std::atomic<int> errors{0};
  std::atomic<bool> go{false};
  Clock::time_point end;
  std::vector<std::thread> clients;
  for (int c = 0; c < connections; ++c) {
    clients.emplace_back([&, c] {
      const int fd = Connect(port);
      while (!go.load()) std::this_thread::yield();
      for (const QByteArray& frame : frames[c]) {
        if (fd < 0 || !WriteAll(fd, frame)) {
          ++errors;
          break;
        }
        const QByteArray reply = ReadFrame(fd);
        if (reply.isEmpty() || (quitLoop && !reply.contains("(ARPaymentTransactionAccepted)C/SI/"))) ++errors;
      }
      if (fd >= 0) ::close(fd);
      if (--running == 0) {
        end = Clock::now();
        if (quitLoop) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
      }
    });
  }
  const auto start = Clock::now();
  go = true;
  if (quitLoop) QCoreApplication::exec();
  for (auto& t : clients) t.join();
  return {Seconds(end - start), static_cast<int>(invoices.size()), errors.load()};
}

// ---- the server under test, in this process on the main thread ----

struct Library : si::platform::SystemLibrary {
  Library(const QString& folder, dao::Engine& engine)
      : SystemLibrary(folder, QLatin1String(kSite), si::database::MakeFormatProbe(engine)) {
    Initialize();
  }
};

struct Server {
  explicit Server(const QString& folder)
      : library(folder, engine),
        passwords(si::database::PasswordState::FromPieces(si::platform::PasswordPieces::Build(),
                                                          QStringLiteral("pw"))),
        protocol(engine, library, prompter, passwords, folder, library.SiteCode()),
        siteCode(library.SiteCode()),
        openers(protocol, period),
        ctx{protocol,    openers,  period,
            workingDate, siteCode, computerName,
            clock,       folder,   si::dispatch::InvoicePostingRoute(folder)},
        env{scheduler, registry, timers, identity, counters, prompter, si::net::NetTimings{}},
        serving{ctx},
        dispatcher(serving),
        service(env, si::net::TransactionRules(), dispatcher) {
    // The invoices are dated today, as at a work-station: the cost records keep them.
    clock.setDate(*si::text::DateFromDayNumber(workingDate));
    period.LocalPeriodWeek = 2;
    period.LocalPeriodMonth = 3;
    period.ClosingGroupPeriodCodes[0] = QStringLiteral("20240301");
    period.ClosingGroupPeriodCodes[1] = QStringLiteral("20240302");
    identity.versionField = QByteArray(kVersion).leftJustified(20, ' ');
    identity.connectionPassword = kPassword;
    identity.siteCode = siteCode;
    service.listen(0, QHostAddress::LocalHost);
  }

  dao::Engine engine;
  Library library;
  si::database::PasswordState passwords;
  si::platform::HeadlessPrompter prompter;
  si::database::OpenProtocol protocol;
  si::database::CurrentPeriod period;
  double workingDate = 45357;
  QString siteCode;
  QString computerName = QStringLiteral("BENCH");
  si::platform::BusinessClock clock;
  si::database::FileOpeners openers;
  si::invoice::InvoiceContext ctx;
  si::net::Scheduler scheduler;
  si::net::OperationRegistry registry;
  si::platform::QtTimerService timers;
  si::net::ServiceIdentity identity;
  si::net::Counters counters;
  si::net::NetEnv env;
  si::dispatch::ServingContext serving;
  si::dispatch::TransactionTable dispatcher;
  si::net::FamilyService service;
};

// Books the invoices onto the server's AR card (sales 1000, tax 100, nothing paid, no giro) and gives
// each outlet a summary row that counts plenty of invoices, in one transaction.
void Prebook(Server& server, const std::vector<Invoice>& invoices) {
  auto summary = server.openers.OpenFileKartuPiutang(0);
  if (!summary) return;
  dao::Database db = *summary;
  const QString card = si::ar::ARCardTableName(server.siteCode);
  const QString outlets = si::ar::ARSummaryTableName(server.siteCode);
  auto tx = db.beginTransaction();
  if (!db.openRecordset(card)) (void)si::database::CreateARCardTable(db, card);
  if (!db.openRecordset(outlets)) {
    (void)si::database::CreateARSummaryTable(db, outlets);
    auto rs = db.openRecordset(outlets);
    for (int k = 0; k < kOutlets; ++k) {
      (void)rs->addNew();
      (void)rs->setValue(QStringLiteral("OutletCode"), dao::Value::text(QStringLiteral("OUT%1").arg(k)));
      (void)rs->setValue(QStringLiteral("GroupProductCode"), dao::Value::text(QStringLiteral("G1")));
      (void)rs->setValue(QStringLiteral("NumberOfInvoice"), dao::Value::integer(30000));
      (void)rs->setValue(QStringLiteral("PaymentAmount"), dao::Value::dbl(0));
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

std::vector<Invoice> Batch(const QString& name, int count, int& nextConfirmNumber) {
  std::vector<Invoice> invoices;
  for (int i = 0; i < count; ++i) invoices.push_back(InvoiceOf(name, i, nextConfirmNumber));
  nextConfirmNumber += count;
  return invoices;
}

// ---- the echo server of the protocol floor ----

struct EchoServer {
  EchoServer() {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 64);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    acceptor = std::thread([this] {
      for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        echoes.emplace_back([fd] {
          for (QByteArray frame = ReadFrame(fd); !frame.isEmpty(); frame = ReadFrame(fd)) {
            if (!WriteAll(fd, frame)) break;
          }
          ::close(fd);
        });
      }
    });
  }
  ~EchoServer() {
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    acceptor.join();
    for (auto& t : echoes) t.join();
  }
  int listener = -1;
  quint16 port = 0;
  std::thread acceptor;
  std::vector<std::thread> echoes;
};

// ---- the storage floor: raw statements over copies of the server's files ----

struct Raw {
  sqlite3* db = nullptr;
  ~Raw() { sqlite3_close(db); }
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::fprintf(stderr, "raw: %s: %s\n", sql.c_str(), error ? error : "?");
      sqlite3_free(error);
    }
  }
};

// One payment's reads and writes by raw prepared statements, over copies of the server's two files.
class StorageFloor {
 public:
  explicit StorageFloor(const QString& folder) {
    const QString summary = QDir(folder).filePath(QStringLiteral("SvrSI/SvrSumSI.") + kSite);
    const QString history = QDir(folder).filePath(QStringLiteral("SvrSI/SvTrnSI2024.") + kSite);
    sqlite3_open_v2(summary.toUtf8().constData(), &raw_.db, SQLITE_OPEN_READWRITE, nullptr);
    raw_.exec("PRAGMA journal_mode=TRUNCATE; PRAGMA synchronous=FULL");
    raw_.exec("ATTACH '" + history.toStdString() + "' AS h");
    raw_.exec("PRAGMA h.journal_mode=TRUNCATE; PRAGMA h.synchronous=FULL");
    const std::string site = kSite;
    const std::string card = "main.\"DetailARCard" + site + "\"";
    const std::string key =
        " WHERE CustomerCode = ?1 AND NumberTRN = ?2 AND ServerConfirmNumber = ?3 AND (TypeOfTRN = 9 OR "
        "TypeOfTRN = 16) AND GroupProduct = 'G1'";
    prepare(&lookUp_,
            "SELECT _rid, SalesAmount, TaxAmount, PaymentAmount, CreditNoteAmount, DebetNoteAmount, "
            "GiroAccepted, DateTRN FROM " +
                card + key + " AND DateTRN = 45357 ORDER BY DateTRN, NumberTRN");
    prepare(&sums_, "SELECT SalesAmount, PaymentAmount, CreditNoteAmount, DebetNoteAmount, TaxAmount FROM " +
                        card + key + " ORDER BY DateTRN, NumberTRN");
    prepare(&update_,
            "UPDATE " + card +
                " SET PaymentAmount = ?2, DocumentName = ' ', DocumentNote = ' ', PaymentDate = 45357 "
                "WHERE _rid = ?1");
    prepare(&entry_,
            "INSERT INTO " + card +
                " (DateTRN, NumberTRN, CustomerCode, ServerConfirmNumber, ReferenceNumber, DocumentName, "
                "DocumentNote, PaymentDate, TypeOfTRN, PaymentAmount, SalesAmount, CreditNoteAmount, "
                "DebetNoteAmount, TaxAmount, CreditTerm, GroupProduct) VALUES (45357, ?2, ?1, ?3, ' ', "
                "' ', ' ', 45357, 13, ?4, 0, 0, 0, 0, 0, 'G1')");
    prepare(&rows_,
            "SELECT _rid, ServerConfirmNumber, CustomerCode, DateTRN, NumberTRN, CreditTerm, SalesAmount, "
            "TaxAmount, PaymentAmount, CreditNoteAmount, DebetNoteAmount FROM " +
                card +
                " WHERE CustomerCode = ?1 AND NumberTRN = ?2 AND ServerConfirmNumber = ?3 ORDER BY "
                "DateTRN, NumberTRN");
    prepare(&archive_,
            "INSERT INTO h.\"DetailARCard" + site +
                "Year2024\" (ServerConfirmNumber, ToDayDate, CustomerCode, DateInv, NumberInv, "
                "CreditTerm, SalesAmount, TaxAmount, PaymentAmount, CreditNoteAmount, DebetNoteAmount) "
                "VALUES (?1, 45357, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    prepare(&delete_, "DELETE FROM " + card + " WHERE _rid = ?1");
    prepare(&counter_, "UPDATE main.\"ConfirmNumberTRN" + site + "\" SET ConfirmNumber = ConfirmNumber + 1");
    prepare(&summary_, "SELECT _rid, NumberOfInvoice, PaymentAmount FROM main.\"ARSummaryOutlet" + site +
                           "\" WHERE OutletCode = ?1 AND GroupProductCode = 'G1' LIMIT 1");
    prepare(&summaryUpdate_, "UPDATE main.\"ARSummaryOutlet" + site +
                                 "\" SET NumberOfInvoice = ?2, PaymentAmount = ?3 WHERE _rid = ?1");
    prepare(&log_,
            "INSERT INTO h.\"ARServerLogPayment20240302" + site +
                "\" (DateTRN, TransactionNumber, ReferenceDate, ReferenceNumber, DocumentName, DocumentNote, "
                "CollectedBy, CustomerCode, CustomerType, CreditLimit, CreditRemain, PaymentAmount, "
                "PayToInvoiceNumber, OriginalInvoiceValue, SalesInvoiceBalance, NewBalance, "
                "SIConfirmNumber, Division) VALUES (45357, ?1, 0, ' ', ' ', ' ', ' ', ?2, ' ', 0, 0, ?3, "
                "?4, 0, 0, 0, 'BENCH/SI/0000001', 'G1')");
  }
  ~StorageFloor() {
    for (sqlite3_stmt* s : {lookUp_, sums_, update_, entry_, rows_, archive_, delete_, counter_, summary_,
                            summaryUpdate_, log_}) {
      sqlite3_finalize(s);
    }
  }

  // Seconds per payment over the invoices, which the copy's card must hold.
  double perPayment(const std::vector<Invoice>& invoices) {
    const auto start = Clock::now();
    for (const Invoice& invoice : invoices) pay(invoice);
    return Seconds(Clock::now() - start) / static_cast<double>(invoices.size());
  }

 private:
  void prepare(sqlite3_stmt** stmt, const std::string& sql) {
    if (sqlite3_prepare_v2(raw_.db, sql.c_str(), -1, stmt, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "raw: cannot prepare %s: %s\n", sql.c_str(), sqlite3_errmsg(raw_.db));
    }
  }
  void bindKey(sqlite3_stmt* s, const Invoice& invoice) {
    const QByteArray outlet = invoice.outlet.toLatin1();
    const QByteArray number = invoice.number.toLatin1();
    sqlite3_bind_text(s, 1, outlet.constData(), static_cast<int>(outlet.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, number.constData(), static_cast<int>(number.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(s, 3, invoice.confirmNumber);
  }
  static void done(sqlite3_stmt* s) {
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    sqlite3_reset(s);
  }
  void pay(const Invoice& invoice) {
    const double amount = invoice.settles ? 1100 : 300;
    raw_.exec("BEGIN IMMEDIATE");
    bindKey(lookUp_, invoice);
    sqlite3_int64 rid = 0;
    double paid = 0;
    if (sqlite3_step(lookUp_) == SQLITE_ROW) {
      rid = sqlite3_column_int64(lookUp_, 0);
      paid = sqlite3_column_double(lookUp_, 3);
    }
    sqlite3_reset(lookUp_);
    bindKey(sums_, invoice);
    done(sums_);
    sqlite3_bind_int64(update_, 1, rid);
    sqlite3_bind_double(update_, 2, paid + amount);
    done(update_);
    bindKey(entry_, invoice);
    sqlite3_bind_double(entry_, 4, amount);
    done(entry_);
    if (invoice.settles) {
      bindKey(rows_, invoice);
      std::vector<sqlite3_int64> moved;
      while (sqlite3_step(rows_) == SQLITE_ROW) {
        moved.push_back(sqlite3_column_int64(rows_, 0));
        for (int i = 1; i <= 10; ++i) sqlite3_bind_value(archive_, i, sqlite3_column_value(rows_, i));
        done(archive_);
      }
      sqlite3_reset(rows_);
      for (const sqlite3_int64 r : moved) {
        sqlite3_bind_int64(delete_, 1, r);
        done(delete_);
      }
    }
    done(counter_);
    const QByteArray outlet = invoice.outlet.toLatin1();
    sqlite3_bind_text(summary_, 1, outlet.constData(), static_cast<int>(outlet.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(summary_) == SQLITE_ROW) {
      const sqlite3_int64 row = sqlite3_column_int64(summary_, 0);
      const sqlite3_int64 count = sqlite3_column_int64(summary_, 1) - (invoice.settles ? 1 : 0);
      const double total = sqlite3_column_double(summary_, 2) + amount;
      sqlite3_reset(summary_);
      sqlite3_bind_int64(summaryUpdate_, 1, row);
      sqlite3_bind_int64(summaryUpdate_, 2, count);
      sqlite3_bind_double(summaryUpdate_, 3, total);
      done(summaryUpdate_);
    } else {
      sqlite3_reset(summary_);
    }
    const QByteArray number = invoice.number.toLatin1();
    const QByteArray id = "PAY-" + number;
    sqlite3_bind_text(log_, 1, id.constData(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(log_, 2, outlet.constData(), static_cast<int>(outlet.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(log_, 3, amount);
    sqlite3_bind_text(log_, 4, number.constData(), static_cast<int>(number.size()), SQLITE_TRANSIENT);
    done(log_);
    raw_.exec("COMMIT");
  }

  Raw raw_;
  sqlite3_stmt* lookUp_ = nullptr;
  sqlite3_stmt* sums_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* entry_ = nullptr;
  sqlite3_stmt* rows_ = nullptr;
  sqlite3_stmt* archive_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* counter_ = nullptr;
  sqlite3_stmt* summary_ = nullptr;
  sqlite3_stmt* summaryUpdate_ = nullptr;
  sqlite3_stmt* log_ = nullptr;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void FloorTable(int perConnection1, int perConnection8, int rounds) {
  std::printf("payment bench: one round trip a payment, every other one settling; medians of %d rounds\n",
              rounds);
  std::printf("%-12s %10s %12s %12s %12s %12s %8s\n", "connections", "payments/s", "ms/payment",
              "protocol ms", "storage ms", "floor ms", "ratio");
  for (const int connections : {1, 8}) {
    const int count = connections * (connections == 1 ? perConnection1 : perConnection8);
    QTemporaryDir serverFolder;
    QTemporaryDir floorFolder;
    Server server(serverFolder.path());
    // Every round's invoices booked first; one warm-up payment of each kind makes the log, the archive
    // and the counter exist as in the steady state, and the floor works on copies of the files then.
    int nextConfirmNumber = 100;
    std::vector<Invoice> warm = Batch(QStringLiteral("WARM"), 2, nextConfirmNumber);
    std::vector<std::vector<Invoice>> serverRounds, floorRounds;
    for (int round = 0; round < rounds; ++round) {
      serverRounds.push_back(Batch(QStringLiteral("S%1").arg(round), count, nextConfirmNumber));
      floorRounds.push_back(Batch(QStringLiteral("F%1").arg(round), count, nextConfirmNumber));
    }
    Prebook(server, warm);
    for (const auto& batch : serverRounds) Prebook(server, batch);
    for (const auto& batch : floorRounds) Prebook(server, batch);
    RunLoad(server.service.port(), 1, warm, true);
    server.openers.CloseAll();
    QDir().mkpath(QDir(floorFolder.path()).filePath(QStringLiteral("SvrSI")));
    for (const QString& file : {QStringLiteral("SvrSumSI."), QStringLiteral("SvTrnSI2024.")}) {
      const QString name = QStringLiteral("SvrSI/") + file + kSite;
      QFile::copy(QDir(serverFolder.path()).filePath(name), QDir(floorFolder.path()).filePath(name));
    }
    StorageFloor storage(floorFolder.path());
    EchoServer echoServer;

    std::vector<double> loads, protocols, storages, ratios;
    int errors = 0;
    for (int round = 0; round < rounds; ++round) {
      const LoadResult load = RunLoad(server.service.port(), connections, serverRounds[round], true);
      const LoadResult echo = RunLoad(echoServer.port, connections, serverRounds[round], false);
      const double storageFloor = storage.perPayment(floorRounds[round]);
      errors += load.errors + echo.errors;
      loads.push_back(load.seconds / load.payments);
      protocols.push_back(echo.seconds / echo.payments);
      storages.push_back(storageFloor);
      ratios.push_back(loads.back() / (protocols.back() + storages.back()));
    }
    server.service.closeAll();
    server.scheduler.drain();
    const double perPayment = Median(loads);
    std::printf("%-12d %10.1f %12.3f %12.3f %12.3f %12.3f %8.2f%s\n", connections, 1 / perPayment,
                perPayment * 1e3, Median(protocols) * 1e3, Median(storages) * 1e3,
                (Median(protocols) + Median(storages)) * 1e3, Median(ratios), errors ? "  (errors!)" : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nsi.*.info=false"));
  const int perConnection1 = argc > 1 ? std::atoi(argv[1]) : 200;
  const int perConnection8 = argc > 2 ? std::atoi(argv[2]) : 50;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  FloorTable(perConnection1, perConnection8, rounds);
  return 0;
}
