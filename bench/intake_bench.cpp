// Posts sales invoices of 20 lines to the transaction socket (request, header, 20 lines, end: 23
// request-reply round trips each) over 1 and over 8 concurrent connections, and compares the time per
// invoice with its floor:
//   protocol floor: the same 23 round trips, with the same request frames, against an echo server on
//                   loopback;
//   storage floor:  the rows one invoice writes (the slot's staging tables, the header and detail logs,
//                   the item cost records, the confirmation counter), written by raw prepared SQLite
//                   statements in one transaction over the same two files (SvrSumSI with the history
//                   file attached), same journal mode (TRUNCATE) and sync (FULL).
// Goal: the time per invoice at most 1.5 times the floor.
//
// Rounds alternate the three measurements (server, echo, raw writes), so a busy machine slows all of
// them alike; the table shows medians, the ratio is the median of the rounds' ratios.
// Usage: intake_bench [invoices per connection with 1 connection] [with 8 connections] [rounds]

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

#include "dao/engine.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "database/password_state.h"
#include "invoice/invoice_context.h"
#include "net/dispatch/transaction_dispatch.h"
#include "net/family_service.h"
#include "net/net_env.h"
#include "platform/headless_prompter.h"
#include "platform/system_library.h"
#include "text/cp1252.h"
#include "text/number_text.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLines = 20;
constexpr char kVersion[] = "SISERVER 1.0.0";
constexpr char kPassword[] = "Pass-5x";
constexpr char kSite[] = "BEN";

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// ---- the requests of one invoice ----

QString Fixed(int length, std::initializer_list<std::pair<int, QString>> fields) {
  QString text(length, QLatin1Char(' '));
  for (const auto& [position, value] : fields) text.replace(position - 1, value.size(), value);
  return text;
}

std::vector<QByteArray> InvoiceRequests(const QString& number) {
  const QString date = QStringLiteral("45357");
  std::vector<QByteArray> commands;
  commands.push_back("@@RequestToSendNewInvoice@@");
  const QString header = Fixed(2238, {{1, date},
                                      {21, number},
                                      {41, QStringLiteral("OUT1")},
                                      {61, QStringLiteral("RETAIL")},
                                      {81, QStringLiteral("30")},
                                      {141, QStringLiteral("S01")},
                                      {201, QStringLiteral("12.5")},
                                      {241, QStringLiteral("1")},
                                      {281, QString::number(kLines)},
                                      {461, QStringLiteral("Outlet One")},
                                      {931, QStringLiteral("Company")},
                                      {1511, QStringLiteral("WH1")},
                                      {1531, QStringLiteral("G1")},
                                      {2191, date}});
  commands.push_back("@@SendInvoiceHeaderToSIServer@@" + si::text::ToWire(header));
  for (int k = 1; k <= kLines; ++k) {
    const QString line = Fixed(940, {{1, date},
                                     {21, number},
                                     {61, QStringLiteral("ITEM%1").arg(k)},
                                     {81, QStringLiteral("Item number %1").arg(k)},
                                     {131, QString::number(k)},
                                     {151, QStringLiteral("PCS")},
                                     {171, QStringLiteral("12")},
                                     {191, QString::number(10.5 * k)},
                                     {211, QStringLiteral("10")},
                                     {231, QString::number(8.25 * k)},
                                     {431, QStringLiteral("G1")},
                                     {571, QStringLiteral("1.5")},
                                     {921, QString::number(k)}});
    commands.push_back("@@SendInvoiceDetailToSIServer@@ " + si::text::ToWire(line));
  }
  commands.push_back("@@EOF-DetailInvoice@@");
  return commands;
}

QByteArray Frame(const QByteArray& body) {
  return (" " + QByteArray::number(body.size())).leftJustified(10, ' ') + body;
}

QByteArray RequestFrame(const QByteArray& command) {
  return Frame(QByteArray(kVersion).leftJustified(20, ' ') + QByteArray(kPassword).leftJustified(20, ' ') +
               command);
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

// Runs `connections` client threads, each posting `perConnection` invoices, from a common start to
// the end of the last one. With `quitLoop` the last one ends the Qt loop, which serves the in-process
// server meanwhile.
struct LoadResult {
  double seconds = 0;
  int invoices = 0;
  int errors = 0;
};

LoadResult RunLoad(quint16 port, int connections, int perConnection, const QString& tag, bool quitLoop) {
  std::vector<std::vector<std::vector<QByteArray>>> frames(connections);
  for (int c = 0; c < connections; ++c) {
    for (int i = 0; i < perConnection; ++i) {
      std::vector<QByteArray> invoice;
      for (const QByteArray& command : InvoiceRequests(QStringLiteral("%1/C%2/%3").arg(tag).arg(c).arg(i))) {
        invoice.push_back(RequestFrame(command));
      }
      frames[c].push_back(std::move(invoice));
    }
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
      for (const auto& invoice : frames[c]) {
        for (std::size_t k = 0; k < invoice.size(); ++k) {
          if (fd < 0 || !WriteAll(fd, invoice[k])) {
            ++errors;
            break;
          }
          const QByteArray reply = ReadFrame(fd);
          const bool last = k + 1 == invoice.size();
          if (reply.isEmpty() ||
              (quitLoop && last && !reply.contains("@@SendingAllInvoice-Completed@@C/SI/"))) {
            ++errors;
          }
        }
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
  return {Seconds(end - start), connections * perConnection, errors.load()};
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
        ctx{protocol, openers, period, workingDate, siteCode, computerName, clock, folder, {}},
        env{scheduler, registry, timers, identity, counters, prompter, si::net::NetTimings{}},
        dispatcher(ctx),
        service(env, si::net::TransactionRules(), dispatcher) {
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
  si::net::TransactionDispatcher dispatcher;
  si::net::FamilyService service;
};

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

// ---- the storage floor: raw statements over the server's own files ----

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

// Rows of a table as the server stored them (every column but the row id), and their INSERT.
struct RawRows {
  sqlite3_stmt* insert = nullptr;
  std::vector<std::vector<sqlite3_value*>> rows;

  // The last `count` rows of `table` in `schema`.
  RawRows(sqlite3* db, const std::string& schema, const std::string& table, int count) {
    sqlite3_stmt* info = nullptr;
    sqlite3_prepare_v2(db, ("PRAGMA " + schema + ".table_info(\"" + table + "\")").c_str(), -1, &info,
                       nullptr);
    std::string columns, marks;
    while (sqlite3_step(info) == SQLITE_ROW) {
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
      if (name == "_rid") continue;
      columns += (columns.empty() ? "\"" : ", \"") + name + "\"";
      marks += marks.empty() ? "?" : ", ?";
    }
    sqlite3_finalize(info);
    const std::string from = schema + ".\"" + table + "\"";
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(
        db,
        ("SELECT " + columns + " FROM " + from + " ORDER BY _rid DESC LIMIT " + std::to_string(count))
            .c_str(),
        -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW) {
      std::vector<sqlite3_value*> row;
      for (int i = 0; i < sqlite3_column_count(select); ++i)
        row.push_back(sqlite3_value_dup(sqlite3_column_value(select, i)));
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(select);
    const std::string sql = "INSERT INTO " + from + " (" + columns + ") VALUES (" + marks + ")";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "raw: cannot prepare %s: %s\n", sql.c_str(), sqlite3_errmsg(db));
    }
  }
  ~RawRows() {
    sqlite3_finalize(insert);
    for (auto& row : rows)
      for (sqlite3_value* v : row) sqlite3_value_free(v);
  }
  void insertAll() {
    for (const auto& row : rows) {
      for (int i = 0; i < static_cast<int>(row.size()); ++i) sqlite3_bind_value(insert, i + 1, row[i]);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
  }
};

// The rows of the last invoice the server posted, written again per invoice in one transaction, over
// copies of the server's two files.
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
    tables_.push_back(std::make_unique<RawRows>(raw_.db, "main", "tmpInvoiceHeader1", 1));
    tables_.push_back(std::make_unique<RawRows>(raw_.db, "main", "tmpInvoiceDetail1", kLines));
    tables_.push_back(
        std::make_unique<RawRows>(raw_.db, "h", "InvoiceDetailsLogFilePeriod20240302" + site, kLines));
    tables_.push_back(
        std::make_unique<RawRows>(raw_.db, "h", "InvoiceHeaderLogFilePeriod20240302" + site, 1));
    tables_.push_back(std::make_unique<RawRows>(raw_.db, "main", "ItemHPPRecord" + site, kLines));
    sqlite3_prepare_v2(raw_.db, "DELETE FROM main.\"tmpInvoiceHeader1\"", -1, &clearHeader_, nullptr);
    sqlite3_prepare_v2(raw_.db, "DELETE FROM main.\"tmpInvoiceDetail1\"", -1, &clearLines_, nullptr);
    sqlite3_prepare_v2(
        raw_.db,
        ("UPDATE main.\"ConfirmNumberTRN" + site + "\" SET ConfirmNumber = ConfirmNumber + 1").c_str(), -1,
        &counter_, nullptr);
  }
  ~StorageFloor() {
    tables_.clear();
    sqlite3_finalize(clearHeader_);
    sqlite3_finalize(clearLines_);
    sqlite3_finalize(counter_);
  }

  // Seconds per invoice over `invoices` invoices.
  double perInvoice(int invoices) {
    const auto start = Clock::now();
    for (int i = 0; i < invoices; ++i) {
      raw_.exec("BEGIN IMMEDIATE");
      for (sqlite3_stmt* stmt : {clearHeader_, clearLines_, counter_}) {
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
      }
      for (auto& table : tables_) table->insertAll();
      raw_.exec("COMMIT");
    }
    return Seconds(Clock::now() - start) / invoices;
  }

 private:
  Raw raw_;
  std::vector<std::unique_ptr<RawRows>> tables_;
  sqlite3_stmt* clearHeader_ = nullptr;
  sqlite3_stmt* clearLines_ = nullptr;
  sqlite3_stmt* counter_ = nullptr;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nsi.*.info=false"));
  const int perConnection1 = argc > 1 ? std::atoi(argv[1]) : 20;
  const int perConnection8 = argc > 2 ? std::atoi(argv[2]) : 5;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;

  std::printf("intake bench: invoices of %d lines, 23 round trips each; medians of %d rounds\n", kLines,
              rounds);
  std::printf("%-12s %10s %12s %12s %12s %12s %8s\n", "connections", "invoices/s", "ms/invoice",
              "protocol ms", "storage ms", "floor ms", "ratio");
  for (const int connections : {1, 8}) {
    const int perConnection = connections == 1 ? perConnection1 : perConnection8;
    QTemporaryDir serverFolder;
    QTemporaryDir floorFolder;
    Server server(serverFolder.path());
    // One invoice first, so the logs, staging and cost tables exist as in the steady state; the storage
    // floor writes that invoice's rows into copies of the two files.
    RunLoad(server.service.port(), 1, 1, QStringLiteral("WARM"), true);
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
      const LoadResult load =
          RunLoad(server.service.port(), connections, perConnection, QStringLiteral("R%1").arg(round), true);
      const LoadResult echo =
          RunLoad(echoServer.port, connections, perConnection, QStringLiteral("E"), false);
      const double storageFloor = storage.perInvoice(connections * perConnection);
      errors += load.errors + echo.errors;
      loads.push_back(load.seconds / load.invoices);
      protocols.push_back(echo.seconds / echo.invoices);
      storages.push_back(storageFloor);
      ratios.push_back(loads.back() / (protocols.back() + storages.back()));
    }
    server.service.closeAll();
    server.scheduler.drain();
    const double perInvoice = Median(loads);
    std::printf("%-12d %10.1f %12.2f %12.3f %12.2f %12.2f %8.2f%s\n", connections, 1 / perInvoice,
                perInvoice * 1e3, Median(protocols) * 1e3, Median(storages) * 1e3,
                (Median(protocols) + Median(storages)) * 1e3, Median(ratios), errors ? "  (errors!)" : "");
  }
  return 0;
}
