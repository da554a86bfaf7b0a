// Posts sales invoices of 20 lines to the transaction socket (request, header, 20 lines, end: 23
// request-reply round trips each) over 1 and over 8 concurrent connections. The server runs in this
// process and commits through a group committer as the server does (the postings ready together in
// one transaction); disk flushes (fdatasync, fsync) are counted where the process calls them
// (sync_count.cpp).
//
// First the whole road (logs, AR card and summary, cost records, sales statistics) against the
// logs-only posting (a server whose route steps are empty: logs and cost records), rounds alternating
// between the two servers; per invoice the time of all 23 round trips, the time of the end step alone
// (its round trip holds the whole posting) and the server's CPU time, and the time the road's server
// spent in the AR and statistics steps. Goal: the whole road at most 2 times the logs-only posting. Items
// (150), outlets (30) and salesmen (4, each with a route and sub-route of his own) vary from invoice to
// invoice, so the statistics both find and add rows. Every other line carries bonus goods: every second of
// them the line's own item (buy n, get one), the others one of 10 promotional items.
//
// Then the whole road at one connection against its own floor: the same 23 round trips to an echo
// server, plus the rows one invoice of the road writes (those of the logs-only floor below, and the AR
// card and summary and statistics rows, found by comparing copies of the server's files from before and
// after one invoice: statistics rows looked up by their keys and updated by deltas, or added), by raw
// prepared statements in one transaction over the same files, journal mode and sync. The server has
// taken a whole cycle of outlets, items and salesmen first, so the sample invoice finds its statistics
// rows as the rounds' invoices do (the rows the road adds meanwhile are counted). Goal: at most 1.5
// times. Beneath it, where the time goes: the road's steps and the rest of its server's CPU against
// the floor's parts, and the disk flushes of each.
//
// Then group commit against one commit per posting (a server whose group committer commits each
// posting alone, a setting of this benchmark only): the whole road over 8 connections, rounds
// alternating; invoices per second, the server's CPU time, fdatasyncs per invoice and postings per
// commit of each, and the "group commit ratio" of their times per invoice. Goal: at most 0.6.
//
// Then the logs-only posting against its floor:
//   protocol floor: the same 23 round trips, with the same request frames, against an echo server on
//                   loopback;
//   storage floor:  the rows one invoice writes (the slot's staging tables, the header and detail logs,
//                   the item cost records, the confirmation counter), written by raw prepared SQLite
//                   statements in one transaction over the same two files (SvrSumSI with the history
//                   file attached), same journal mode (TRUNCATE) and sync (FULL).
// Goal: the time per invoice at most 1.5 times the floor.
//
// Rounds alternate the measurements (server, echo, raw writes), so a busy machine slows all of them
// alike; the tables show medians, the ratios are the medians of the rounds' ratios.
// Usage: intake_bench [invoices per connection with 1 connection] [with 8 connections] [rounds]
//                     [road | group | floor]   (all when none is named; road: the whole road against
//                                              the logs-only posting and against its own floor)
//        intake_bench N 0 0 serve [road]   one connection posting N invoices, nothing else: a steady
//                                          load to run under a profiler (logs only, or the whole road)
//        intake_bench N 0 R resent          N re-sent invoices (header and 20 lines, 21 round trips) into
//                                          a week of 5,000 lines, new and then all present, against the
//                                          same round trips to an echo server plus the same look-ups and
//                                          rows by raw statements (one transaction per message, same
//                                          journal mode and sync); goal: within 1.5 times

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <time.h>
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
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/invoice_route.h"
#include "dispatch/transaction_table.h"
#include "invoice/invoice_context.h"
#include "loopback_sockets.h"
#include "measure.h"
#include "net/family_service.h"
#include "net_world.h"
#include "raw_db.h"
#include "row_replay.h"
#include "server_files.h"
#include "sync_count.h"
#include "text/cp1252.h"
#include "text/day_serial.h"
#include "text/number_text.h"

namespace {

using si::bench::Clock;
using si::bench::Median;
using si::bench::Seconds;
constexpr int kLines = 20;
constexpr char kVersion[] = "SISERVER 1.0.0";
constexpr char kPassword[] = "Pass-5x";
constexpr char kSite[] = "BEN";

// CPU time of the calling thread: the server's, which runs on the main thread. Steadier than the wall
// clock on a shared machine, but without the waits for the disk that a commit makes.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// ---- the requests of one invoice ----

QString Fixed(int length, std::initializer_list<std::pair<int, QString>> fields) {
  QString text(length, QLatin1Char(' '));
  for (const auto& [position, value] : fields) text.replace(position - 1, value.size(), value);
  return text;
}

QString Padded(const QString& text, int width) {
  return text.leftJustified(width, QLatin1Char(' '));
}

// The requests of invoice `seed`: outlet, items and bonus goods follow from it.
std::vector<QByteArray> InvoiceRequests(const QString& number, int seed) {
  constexpr int kItems = 150;
  constexpr int kOutlets = 30;
  const QString date = QStringLiteral("45357");
  std::vector<QByteArray> commands;
  commands.push_back("@@RequestToSendNewInvoice@@");
  const int salesman = seed % 4;
  const QString geo = Padded(QStringLiteral("AREA1"), 20) + Padded(QStringLiteral("DEPO1"), 20) +
                      Padded(QStringLiteral("SP1"), 20) + Padded(QStringLiteral("ROUTE%1").arg(salesman), 20);
  const QString hierarchie = QStringLiteral("HX0001") + Padded(QStringLiteral("MP0"), 12) +
                             QStringLiteral("HX0002") + Padded(QStringLiteral("MP1"), 12) +
                             QStringLiteral("HX0003") + Padded(QStringLiteral("MP2"), 12);
  const QString header = Fixed(2238, {{1, date},
                                      {21, number},
                                      {41, QStringLiteral("OUT%1").arg(seed % kOutlets)},
                                      {61, QStringLiteral("RETAIL")},
                                      {81, QStringLiteral("30")},
                                      {141, QStringLiteral("S0%1").arg(salesman)},
                                      {181, QStringLiteral("100")},
                                      {201, QStringLiteral("12.5")},
                                      {221, QStringLiteral("1100")},
                                      {241, QStringLiteral("1")},
                                      {261, QStringLiteral("30")},
                                      {281, QString::number(kLines)},
                                      {341, QStringLiteral("SUB%1").arg(salesman)},
                                      {361, hierarchie},
                                      {461, QStringLiteral("Outlet One")},
                                      {511, geo},
                                      {931, QStringLiteral("Company")},
                                      {1511, QStringLiteral("WH1")},
                                      {1531, QStringLiteral("G1")},
                                      {2191, date}});
  commands.push_back("@@SendInvoiceHeaderToSIServer@@" + si::text::ToWire(header));
  for (int k = 1; k <= kLines; ++k) {
    // 11 is prime to 150: the 20 items of an invoice differ.
    const int item = (seed * 7 + k * 11) % kItems;
    const bool bonus = k % 2 == 0;
    const QString bonusItem =
        k % 4 == 0 ? QStringLiteral("ITEM%1").arg(item) : QStringLiteral("PROMO%1").arg(item % 10);
    const QString line = Fixed(940, {{1, date},
                                     {21, number},
                                     {61, QStringLiteral("ITEM%1").arg(item)},
                                     {81, QStringLiteral("Item number %1").arg(item)},
                                     {131, QString::number(k)},
                                     {151, QStringLiteral("PCS")},
                                     {171, QStringLiteral("12")},
                                     {191, QString::number(10.5 * k)},
                                     {211, QStringLiteral("10")},
                                     {231, QString::number(8.25 * k)},
                                     {291, bonus ? bonusItem : QString()},
                                     {331, bonus ? QStringLiteral("2") : QString()},
                                     {371, bonus && k % 4 == 0 ? QStringLiteral("3.5") : QString()},
                                     {431, QStringLiteral("G1")},
                                     {451, QStringLiteral("PR1")},
                                     {471, bonus ? QStringLiteral("G1") : QString()},
                                     {491, bonus ? QStringLiteral("PR1") : QString()},
                                     {571, QStringLiteral("1.5")},
                                     {921, QString::number(k)}});
    commands.push_back("@@SendInvoiceDetailToSIServer@@ " + si::text::ToWire(line));
  }
  commands.push_back("@@EOF-DetailInvoice@@");
  return commands;
}

// Invoice seeds repeat their outlet, items and salesman every this many invoices (the least common
// multiple of 30, 150 and 4): past it, every statistics row an invoice addresses exists.
constexpr int kSeedCycle = 300;

// The same invoice re-sent into week 20240301: its header (confirmation number, gross, PeriodCode
// after the intake's 2210 characters) and its 20 lines (extra discount, gross, outlet, a count of 1,
// PeriodCode after the intake's 920): 21 round trips.
std::vector<QByteArray> ResentRequests(const QString& number, int seed) {
  const std::vector<QByteArray> intake = InvoiceRequests(number, seed);
  const QByteArray period = QByteArray("20240301").leftJustified(20, ' ');
  auto field = [](const char* text) { return QByteArray(text).leftJustified(20, ' '); };
  std::vector<QByteArray> commands;
  commands.push_back("@@Re-SendMissedDataHeader@@" + intake[1].mid(31, 2210) + field("7") + field("1100") +
                     period);
  for (int k = 1; k <= kLines; ++k) {
    commands.push_back("@@Re-SendMissedDataDetail@@" + intake[1 + k].mid(32, 920) + field("12.5") +
                       field("2205") + field("OUT1") + field("1") + period);
  }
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

using si::bench::Connect;
using si::bench::ReadAll;
using si::bench::ReadFrame;
using si::bench::WriteAll;

// Runs `connections` client threads, each posting `perConnection` invoices, from a common start to
// the end of the last one. With `quitLoop` the last one ends the Qt loop, which serves the in-process
// server meanwhile.
struct LoadResult {
  double seconds = 0;
  double endStepSeconds = 0;  // the end steps' round trips, summed
  double serverCpuSeconds = 0;
  long long syncs = 0;     // fdatasync and fsync calls meanwhile: the server's, while the load runs
  double syncSeconds = 0;  // the time spent in them
  int invoices = 0;
  int errors = 0;
};

using RequestMaker = std::vector<QByteArray> (*)(const QString& number, int seed);

LoadResult RunLoad(quint16 port, int connections, int perConnection, const QString& tag, bool quitLoop,
                   int firstSeed = 0, RequestMaker requests = &InvoiceRequests,
                   const char* lastReply = "@@SendingAllInvoice-Completed@@C/SI/") {
  std::vector<std::vector<std::vector<QByteArray>>> frames(connections);
  for (int c = 0; c < connections; ++c) {
    for (int i = 0; i < perConnection; ++i) {
      std::vector<QByteArray> invoice;
      const int seed = firstSeed + c * perConnection + i;
      for (const QByteArray& command : requests(QStringLiteral("%1/C%2/%3").arg(tag).arg(c).arg(i), seed)) {
        invoice.push_back(RequestFrame(command));
      }
      frames[c].push_back(std::move(invoice));
    }
  }
  std::atomic<int> running{connections};
  std::atomic<int> errors{0};
  std::vector<double> endSteps(connections, 0.0);
  std::atomic<bool> go{false};
  Clock::time_point end;
  std::vector<std::thread> clients;
  for (int c = 0; c < connections; ++c) {
    clients.emplace_back([&, c] {
      const int fd = Connect(port);
      while (!go.load()) std::this_thread::yield();
      for (const auto& invoice : frames[c]) {
        for (std::size_t k = 0; k < invoice.size(); ++k) {
          const bool last = k + 1 == invoice.size();
          const auto sent = Clock::now();
          if (fd < 0 || !WriteAll(fd, invoice[k])) {
            ++errors;
            break;
          }
          const QByteArray reply = ReadFrame(fd);
          if (last) endSteps[c] += Seconds(Clock::now() - sent);
          if (reply.isEmpty() || (quitLoop && last && !reply.contains(lastReply))) {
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
  const double cpuStart = ThreadCpuSeconds();
  const long long syncStart = si::bench::SyncCalls();
  const double syncSecondsStart = si::bench::SyncSeconds();
  go = true;
  if (quitLoop) QCoreApplication::exec();
  const double serverCpu = ThreadCpuSeconds() - cpuStart;
  for (auto& t : clients) t.join();
  double endStepSeconds = 0;
  for (const double s : endSteps) endStepSeconds += s;
  const long long syncs = si::bench::SyncCalls() - syncStart;
  return {Seconds(end - start),
          endStepSeconds,
          serverCpu,
          syncs,
          si::bench::SyncSeconds() - syncSecondsStart,
          connections * perConnection,
          errors.load()};
}

// ---- the server under test, in this process on the main thread ----

// How the server commits its postings: the postings ready together in one transaction, as the server
// does, or each alone (a setting of this benchmark only, the baseline of the group commit).
enum class Commits { grouped, onePerPosting };

struct Server : si::bench::ServerFiles, si::bench::NetCore {
  // wholeRoad: the route as the server connects it; otherwise its steps stay empty (logs and cost
  // records only).
  Server(const QString& folder, bool wholeRoad, Commits commits = Commits::grouped)
      : ServerFiles(folder),
        NetCore(prompter),
        groupCommit(MakeGroupCommit(commits, scheduler)),
        ctx{protocol,
            openers,
            period,
            workingDate,
            siteCode,
            computerName,
            clock,
            folder,
            wholeRoad ? si::dispatch::InvoicePostingRoute(folder) : si::invoice::InvoicePostingSteps{},
            groupCommit.get()},
        serving{ctx, nullptr, nullptr, nullptr, {}},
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
    // The time spent in the route's steps, by step.
    for (auto [step, spent] :
         {std::pair{&ctx.route.postToARCard, &arSeconds}, std::pair{&ctx.route.postToARSummary, &arSeconds},
          std::pair{&ctx.route.postToSalesStatistics, &statisticsSeconds}}) {
      if (!*step) continue;
      *step = [inner = *step, spent](si::invoice::PostingStepContext& c) {
        const auto start = Clock::now();
        const dao::Status done = inner(c);
        *spent += Seconds(Clock::now() - start);
        return done;
      };
    }
  }

  // As the server's own: gathered through its scheduler.
  static std::unique_ptr<si::database::GroupCommit> MakeGroupCommit(Commits commits,
                                                                    si::net::Scheduler& scheduler) {
    if (commits == Commits::onePerPosting) return std::make_unique<si::database::GroupCommit>();
    return std::make_unique<si::database::GroupCommit>(
        [&scheduler](std::function<void()> step) { scheduler.postAfterPendingEvents(std::move(step)); },
        [&scheduler](std::function<void()> step) { scheduler.post(std::move(step)); });
  }

  std::unique_ptr<si::database::GroupCommit> groupCommit;
  QString computerName = QStringLiteral("BENCH");
  double arSeconds = 0;
  double statisticsSeconds = 0;
  si::platform::BusinessClock clock;
  si::invoice::InvoiceContext ctx;
  si::dispatch::ServingContext serving;
  si::dispatch::TransactionTable dispatcher;
  si::net::FamilyService service;
};

// ---- the echo server of the protocol floor ----

using si::bench::EchoServer;

// ---- the storage floor: raw statements over the server's own files ----

using si::bench::Raw;

// Rows of a table as the server stored them (every column but the row id), and their INSERT.
struct RawRows {
  sqlite3_stmt* insert = nullptr;
  std::vector<std::string> names;
  std::vector<std::vector<sqlite3_value*>> rows;

  // The value of a column of row r.
  sqlite3_value* value(int r, const std::string& column) const {
    const auto at = std::find(names.begin(), names.end(), column);
    return rows[r][at - names.begin()];
  }

  // The last `count` rows of `table` in `schema`.
  RawRows(sqlite3* db, const std::string& schema, const std::string& table, int count) {
    sqlite3_stmt* info = nullptr;
    sqlite3_prepare_v2(db, ("PRAGMA " + schema + ".table_info(\"" + table + "\")").c_str(), -1, &info,
                       nullptr);
    std::string columns, marks;
    while (sqlite3_step(info) == SQLITE_ROW) {
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
      if (name == "_rid") continue;
      names.push_back(name);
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

// Per invoice, the storage floor's time and its parts.
struct FloorTimes {
  double total = 0;
  double rows = 0;            // staging, logs, cost records, counter
  double arRows = 0;          // replayed rows of the summary file: AR card and summary
  double statisticsRows = 0;  // replayed rows of the history file: sales statistics
  double commit = 0;
  double syncs = 0;        // fdatasync and fsync calls
  double syncSeconds = 0;  // the time spent in them (part of commit)
};

// The rows of the last invoice the server posted, written again per invoice in one transaction, over
// copies of the server's two files.
class StorageFloor {
 public:
  // The tables it writes (all in the two files): staging, logs, cost records, counter.
  static std::set<std::string> Tables() {
    const std::string site = kSite;
    return {"tmpInvoiceHeader1",
            "tmpInvoiceDetail1",
            "InvoiceDetailsLogFilePeriod20240302" + site,
            "InvoiceHeaderLogFilePeriod20240302" + site,
            "ItemHPPRecord" + site,
            "ConfirmNumberTRN" + site};
  }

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

  sqlite3* db() const { return raw_.db; }

  // Seconds per invoice over `invoices` invoices; with `replay`, its rows too, in the same transaction.
  FloorTimes perInvoice(int invoices, si::bench::RowReplay* replay = nullptr);

 private:
  Raw raw_;
  std::vector<std::unique_ptr<RawRows>> tables_;
  sqlite3_stmt* clearHeader_ = nullptr;
  sqlite3_stmt* clearLines_ = nullptr;
  sqlite3_stmt* counter_ = nullptr;
};

FloorTimes StorageFloor::perInvoice(int invoices, si::bench::RowReplay* replay) {
  FloorTimes times;
  const long long syncStart = si::bench::SyncCalls();
  const double syncSecondsStart = si::bench::SyncSeconds();
  auto part = [](double& into, const auto& write) {
    const auto start = Clock::now();
    write();
    into += Seconds(Clock::now() - start);
  };
  for (int i = 0; i < invoices; ++i) {
    part(times.rows, [&] {
      raw_.exec("BEGIN IMMEDIATE");
      for (sqlite3_stmt* stmt : {clearHeader_, clearLines_, counter_}) {
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
      }
      for (auto& table : tables_) table->insertAll();
    });
    if (replay) {
      part(times.arRows, [&] { replay->write("main"); });
      part(times.statisticsRows, [&] { replay->write("h"); });
    }
    part(times.commit, [&] { raw_.exec("COMMIT"); });
  }
  times.syncs = static_cast<double>(si::bench::SyncCalls() - syncStart);
  times.syncSeconds = si::bench::SyncSeconds() - syncSecondsStart;
  for (double* t :
       {&times.rows, &times.arRows, &times.statisticsRows, &times.commit, &times.syncs, &times.syncSeconds}) {
    *t /= invoices;
  }
  times.total = times.rows + times.arRows + times.statisticsRows + times.commit;
  return times;
}

// The look-ups and rows of re-sent invoices, by raw prepared statements over a copy of the server's
// history file: per message one transaction, as the server makes it; a new invoice finds nothing and
// adds its header and 20 lines after the largest NoUrut, a present one finds them all and adds nothing.
class ResentStorageFloor {
 public:
  explicit ResentStorageFloor(const QString& folder)
      : header_(Open(folder, raw_), "main", std::string("InvoiceHeaderLogFilePeriod20240301") + kSite, 1),
        lines_(raw_.db, "main", std::string("InvoiceDetailsLogFilePeriod20240301") + kSite, kLines) {
    const std::string site = kSite;
    const std::string header = "\"InvoiceHeaderLogFilePeriod20240301" + site + "\"";
    const std::string detail = "\"InvoiceDetailsLogFilePeriod20240301" + site + "\"";
    Prepare("SELECT 1 FROM " + header + " WHERE DateInvoice = ? AND NumberInvoice = ? LIMIT 1", &findHeader_);
    Prepare("SELECT max(NoUrut) FROM " + detail, &largest_);
    Prepare("SELECT count(*) FROM " + detail +
                " WHERE InvoiceDate = ? AND InvoiceNumber = ? AND ItemCode = ? AND OrderQty = ?",
            &countLine_);
  }
  ~ResentStorageFloor() {
    for (sqlite3_stmt* stmt : {findHeader_, largest_, countLine_}) sqlite3_finalize(stmt);
  }

  // Seconds per invoice over `invoices` invoices, new (rows added) or present (nothing added).
  double perInvoice(int invoices, bool present) {
    const auto start = Clock::now();
    for (int i = 0; i < invoices; ++i) {
      raw_.exec("BEGIN IMMEDIATE");
      Step(findHeader_, {header_.value(0, "DateInvoice"), header_.value(0, "NumberInvoice")});
      if (!present) {
        Step(largest_, {});
        InsertRow(header_, 0);
      }
      raw_.exec("COMMIT");
      for (int k = 0; k < kLines; ++k) {
        raw_.exec("BEGIN IMMEDIATE");
        Step(countLine_, {lines_.value(k, "InvoiceDate"), lines_.value(k, "InvoiceNumber"),
                          lines_.value(k, "ItemCode"), lines_.value(k, "OrderQty")});
        if (!present) {
          Step(largest_, {});
          InsertRow(lines_, k);
        }
        raw_.exec("COMMIT");
      }
    }
    return Seconds(Clock::now() - start) / invoices;
  }

 private:
  static sqlite3* Open(const QString& folder, Raw& raw) {
    const QString history = QDir(folder).filePath(QStringLiteral("SvrSI/SvTrnSI2024.") + kSite);
    sqlite3_open_v2(history.toUtf8().constData(), &raw.db, SQLITE_OPEN_READWRITE, nullptr);
    raw.exec("PRAGMA journal_mode=TRUNCATE; PRAGMA synchronous=FULL");
    return raw.db;
  }
  void Prepare(const std::string& sql, sqlite3_stmt** stmt) {
    if (sqlite3_prepare_v2(raw_.db, sql.c_str(), -1, stmt, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "raw: cannot prepare %s: %s\n", sql.c_str(), sqlite3_errmsg(raw_.db));
    }
  }
  static void Step(sqlite3_stmt* stmt, std::initializer_list<sqlite3_value*> values) {
    int i = 0;
    for (sqlite3_value* v : values) sqlite3_bind_value(stmt, ++i, v);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
    }
    sqlite3_reset(stmt);
  }
  static void InsertRow(RawRows& rows, int r) {
    for (int i = 0; i < static_cast<int>(rows.rows[r].size()); ++i) {
      sqlite3_bind_value(rows.insert, i + 1, rows.rows[r][i]);
    }
    sqlite3_step(rows.insert);
    sqlite3_reset(rows.insert);
  }

  Raw raw_;
  RawRows header_;
  RawRows lines_;
  sqlite3_stmt* findHeader_ = nullptr;
  sqlite3_stmt* largest_ = nullptr;
  sqlite3_stmt* countLine_ = nullptr;
};

// The whole road against the logs-only posting, two servers side by side, rounds alternating.
void RoadTable(int perConnection1, int perConnection8, int rounds) {
  std::printf(
      "whole road vs logs-only posting (route steps empty): invoices of %d lines; medians of %d rounds\n"
      "  per invoice: wall time of its 23 round trips, of the end step alone, and the server's CPU time\n",
      kLines, rounds);
  std::printf("%-12s %9s %9s %6s   %9s %9s %6s   %9s %9s %6s\n", "connections", "logs ms", "road ms", "ratio",
              "logs end", "road end", "ratio", "logs cpu", "road cpu", "ratio");
  for (const int connections : {1, 8}) {
    const int perConnection = connections == 1 ? perConnection1 : perConnection8;
    QTemporaryDir logsFolder;
    QTemporaryDir roadFolder;
    Server logs(logsFolder.path(), false);
    Server road(roadFolder.path(), true);
    for (Server* server : {&logs, &road}) RunLoad(server->service.port(), 1, 1, QStringLiteral("WARM"), true);

    struct Column {
      std::vector<double> logs, road, ratio;
      void add(double l, double r) {
        logs.push_back(l);
        road.push_back(r);
        ratio.push_back(r / l);
      }
    };
    Column wall, end, cpu;
    std::vector<double> arTimes, statisticsTimes;
    int errors = 0;
    int seed = 1;
    for (int round = 0; round < rounds; ++round) {
      const QString tag = QStringLiteral("R%1").arg(round);
      const LoadResult l = RunLoad(logs.service.port(), connections, perConnection, tag, true, seed);
      road.arSeconds = road.statisticsSeconds = 0;
      const LoadResult r = RunLoad(road.service.port(), connections, perConnection, tag, true, seed);
      arTimes.push_back(road.arSeconds / r.invoices);
      statisticsTimes.push_back(road.statisticsSeconds / r.invoices);
      seed += connections * perConnection;
      errors += l.errors + r.errors;
      wall.add(l.seconds / l.invoices, r.seconds / r.invoices);
      end.add(l.endStepSeconds / l.invoices, r.endStepSeconds / r.invoices);
      cpu.add(l.serverCpuSeconds / l.invoices, r.serverCpuSeconds / r.invoices);
    }
    for (Server* server : {&logs, &road}) {
      server->service.closeAll();
      server->scheduler.drain();
    }
    std::printf("%-12d", connections);
    for (const Column* c : {&wall, &end, &cpu}) {
      std::printf(" %9.2f %9.2f %6.2f  ", Median(c->logs) * 1e3, Median(c->road) * 1e3, Median(c->ratio));
    }
    std::printf("%s\n", errors ? "  (errors!)" : "");
    std::printf("%-12s of the road's end step: AR card and summary %.2f ms, statistics %.2f ms\n", "",
                Median(arTimes) * 1e3, Median(statisticsTimes) * 1e3);
  }
}

// The rows of the sales-statistics tables in a server's history file.
long long StatisticsRows(const QString& serverFolder) {
  Raw raw;
  const QString history = QDir(serverFolder).filePath(QStringLiteral("SvrSI/SvTrnSI2024.") + kSite);
  sqlite3_open_v2(history.toUtf8().constData(), &raw.db, SQLITE_OPEN_READONLY, nullptr);
  std::vector<std::string> tables;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(raw.db,
                     "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '%SalesData%'", -1,
                     &stmt, nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW)
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  long long rows = 0;
  for (const std::string& table : tables) {
    sqlite3_prepare_v2(raw.db, ("SELECT count(*) FROM \"" + table + "\"").c_str(), -1, &stmt, nullptr);
    if (sqlite3_step(stmt) == SQLITE_ROW) rows += sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
  }
  return rows;
}

// The whole road at one connection against its floor: the same round trips to an echo server plus the
// rows of one invoice of the road, written by raw statements; then where the time goes, the road's
// server against the floor's parts. The server has taken a whole cycle of seeds first, so the rounds,
// like the sample invoice, find their statistics rows (a server some days into its week); the rows the
// road adds meanwhile are counted.
void RoadFloorTable(int invoices, int rounds) {
  QTemporaryDir roadFolder;
  QTemporaryDir beforeFolder;
  QTemporaryDir floorFolder;
  Server road(roadFolder.path(), true);
  const int before = kSeedCycle;
  RunLoad(road.service.port(), 1, before, QStringLiteral("WARM"), true);
  si::bench::CopyServerFiles(roadFolder.path(), beforeFolder.path());
  RunLoad(road.service.port(), 1, 1, QStringLiteral("SAMPLE"), true, before);
  si::bench::CopyServerFiles(roadFolder.path(), floorFolder.path());
  StorageFloor storage(floorFolder.path());
  const QString beforeFiles = QDir(beforeFolder.path()).filePath(QStringLiteral("SvrSI/"));
  si::bench::RowReplay replay(storage.db(),
                              {{"main", beforeFiles + QStringLiteral("SvrSumSI.") + kSite, "summary file"},
                               {"h", beforeFiles + QStringLiteral("SvTrnSI2024.") + kSite, "history file"}},
                              StorageFloor::Tables());
  EchoServer echoServer;
  std::printf(
      "whole road vs its floor: 1 connection, invoices of %d lines, 23 round trips each; medians of "
      "%d rounds\n  floor: the same round trips to an echo server + the rows of one invoice of the "
      "road by raw statements in one transaction\n  (logs, staging, cost records, counter; %s)\n",
      kLines, rounds, replay.describe().c_str());

  std::vector<double> loads, protocols, ratios, cpus, arSteps, statisticsSteps, syncs, syncTimes;
  std::vector<FloorTimes> floors;
  int errors = 0;
  int seed = before + 1;
  const long long statisticsRowsBefore = StatisticsRows(roadFolder.path());
  for (int round = 0; round < rounds; ++round) {
    road.arSeconds = road.statisticsSeconds = 0;
    const LoadResult load =
        RunLoad(road.service.port(), 1, invoices, QStringLiteral("R%1").arg(round), true, seed);
    const LoadResult echo = RunLoad(echoServer.port, 1, invoices, QStringLiteral("E"), false, seed);
    floors.push_back(storage.perInvoice(invoices, &replay));
    seed += invoices;
    errors += load.errors + echo.errors;
    loads.push_back(load.seconds / load.invoices);
    cpus.push_back(load.serverCpuSeconds / load.invoices);
    syncs.push_back(static_cast<double>(load.syncs) / load.invoices);
    syncTimes.push_back(load.syncSeconds / load.invoices);
    arSteps.push_back(road.arSeconds / load.invoices);
    statisticsSteps.push_back(road.statisticsSeconds / load.invoices);
    protocols.push_back(echo.seconds / echo.invoices);
    ratios.push_back(loads.back() / (protocols.back() + floors.back().total));
  }
  const double statisticsAdds =
      static_cast<double>(StatisticsRows(roadFolder.path()) - statisticsRowsBefore) / (rounds * invoices);
  road.service.closeAll();
  road.scheduler.drain();
  auto floorPart = [&](double FloorTimes::*part) {
    std::vector<double> values;
    for (const FloorTimes& f : floors) values.push_back(f.*part);
    return Median(values);
  };
  const double perInvoice = Median(loads);
  std::printf("%10s %12s %12s %12s %12s %8s\n", "invoices/s", "ms/invoice", "protocol ms", "storage ms",
              "floor ms", "ratio");
  std::printf("%10.1f %12.2f %12.3f %12.2f %12.2f %8.2f  (goal: at most 1.5)%s\n", 1 / perInvoice,
              perInvoice * 1e3, Median(protocols) * 1e3, floorPart(&FloorTimes::total) * 1e3,
              Median(protocols) * 1e3 + floorPart(&FloorTimes::total) * 1e3, Median(ratios),
              errors ? "  (errors!)" : "");
  const double cpu = Median(cpus) * 1e3;
  const double ar = Median(arSteps) * 1e3;
  const double statistics = Median(statisticsSteps) * 1e3;
  const double flushes = Median(syncTimes) * 1e3;
  const double floorFlushes = floorPart(&FloorTimes::syncSeconds) * 1e3;
  auto row = [](const char* what, double road, double floor) {
    std::printf("  %-52s %8.2f %8.2f\n", what, road, floor);
  };
  std::printf("  %-52s %8s %8s\n", "where the time goes, ms per invoice", "road", "floor");
  row("AR card and summary (road: its step)", ar, floorPart(&FloorTimes::arRows) * 1e3);
  row("statistics (road: its step)", statistics, floorPart(&FloorTimes::statisticsRows) * 1e3);
  row("disk flushes (fdatasync, fsync)", flushes, floorFlushes);
  row("the rest (road: other steps, round trips; floor: the", perInvoice * 1e3 - ar - statistics - flushes,
      (floorPart(&FloorTimes::rows) + floorPart(&FloorTimes::commit)) * 1e3 - floorFlushes +
          Median(protocols) * 1e3);
  std::printf("  other rows, the commit's writes, the echo round trips)\n");
  std::printf(
      "    the road's server CPU outside the AR and statistics steps (the kernel's side of its flushes\n"
      "    included, so it may pass the rest): %.2f\n",
      cpu - ar - statistics);
  row("fdatasyncs per invoice", Median(syncs), floorPart(&FloorTimes::syncs));
  row("statistics rows added per invoice", statisticsAdds, replay.added("h"));
}

// Group commit against one commit per posting: the whole road over eight connections, two servers side
// by side, rounds alternating (and which of them goes first).
void GroupCommitTable(int perConnection, int rounds) {
  constexpr int kConnections = 8;
  std::printf(
      "group commit vs one commit per posting: whole road, %d connections, invoices of %d lines; "
      "medians of %d rounds\n",
      kConnections, kLines, rounds);
  std::printf("%-16s %10s %12s %12s %18s %16s\n", "commits", "invoices/s", "ms/invoice", "server cpu",
              "fdatasyncs/invoice", "postings/commit");
  QTemporaryDir groupedFolder;
  QTemporaryDir aloneFolder;
  Server grouped(groupedFolder.path(), true);
  Server alone(aloneFolder.path(), true, Commits::onePerPosting);
  struct Side {
    Server* server;
    const char* name;
    std::vector<double> perInvoice, cpu, syncs, postingsPerCommit;
  };
  Side sides[] = {{&grouped, "grouped", {}, {}, {}, {}}, {&alone, "one per posting", {}, {}, {}, {}}};
  for (Side& side : sides) RunLoad(side.server->service.port(), 1, 1, QStringLiteral("WARM"), true);
  std::vector<double> ratios;
  int errors = 0;
  int seed = 1;
  for (int round = 0; round < rounds; ++round) {
    const QString tag = QStringLiteral("G%1").arg(round);
    for (int k = 0; k < 2; ++k) {
      Side& side = sides[(round + k) % 2];
      const si::database::GroupCommit& commits = *side.server->groupCommit;
      const qint64 commitsBefore = commits.commits();
      const qint64 postingsBefore = commits.postings();
      const LoadResult load =
          RunLoad(side.server->service.port(), kConnections, perConnection, tag, true, seed);
      errors += load.errors;
      side.perInvoice.push_back(load.seconds / load.invoices);
      side.cpu.push_back(load.serverCpuSeconds / load.invoices);
      side.syncs.push_back(static_cast<double>(load.syncs) / load.invoices);
      side.postingsPerCommit.push_back(static_cast<double>(commits.postings() - postingsBefore) /
                                       std::max<qint64>(1, commits.commits() - commitsBefore));
    }
    seed += kConnections * perConnection;
    ratios.push_back(sides[0].perInvoice.back() / sides[1].perInvoice.back());
  }
  for (Side& side : sides) {
    side.server->service.closeAll();
    side.server->scheduler.drain();
    const double perInvoice = Median(side.perInvoice);
    std::printf("%-16s %10.1f %12.2f %12.2f %18.1f %16.2f\n", side.name, 1 / perInvoice, perInvoice * 1e3,
                Median(side.cpu) * 1e3, Median(side.syncs), Median(side.postingsPerCommit));
  }
  std::printf("group commit ratio %.2f (goal: at most 0.6)%s\n", Median(ratios), errors ? "  (errors!)" : "");
}

// The logs-only posting against its protocol and storage floors.
void FloorTable(int perConnection1, int perConnection8, int rounds) {
  std::printf("intake bench: invoices of %d lines, 23 round trips each; medians of %d rounds\n", kLines,
              rounds);
  std::printf("%-12s %10s %12s %12s %12s %12s %8s\n", "connections", "invoices/s", "ms/invoice",
              "protocol ms", "storage ms", "floor ms", "ratio");
  for (const int connections : {1, 8}) {
    const int perConnection = connections == 1 ? perConnection1 : perConnection8;
    QTemporaryDir serverFolder;
    QTemporaryDir floorFolder;
    Server server(serverFolder.path(), false);
    // One invoice first, so the logs, staging and cost tables exist as in the steady state; the storage
    // floor writes that invoice's rows into copies of the two files.
    RunLoad(server.service.port(), 1, 1, QStringLiteral("WARM"), true);
    si::bench::CopyServerFiles(serverFolder.path(), floorFolder.path());
    StorageFloor storage(floorFolder.path());
    EchoServer echoServer;

    std::vector<double> loads, protocols, storages, ratios;
    int errors = 0;
    for (int round = 0; round < rounds; ++round) {
      const LoadResult load =
          RunLoad(server.service.port(), connections, perConnection, QStringLiteral("R%1").arg(round), true);
      const LoadResult echo =
          RunLoad(echoServer.port, connections, perConnection, QStringLiteral("E"), false);
      const double storageFloor = storage.perInvoice(connections * perConnection).total;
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
}

// Re-sent invoices of 20 lines into a week that holds 5,000 lines already: new ones, then the same
// again (all present), against the same 21 round trips to an echo server plus the same look-ups and
// rows by raw statements.
void ResentTable(int invoices, int rounds) {
  constexpr int kWeekLines = 5000;
  constexpr const char* kAccepted = "@@ReSendDetail-Accepted@@";
  std::printf(
      "re-sent invoices: %d of %d lines (21 round trips each) into a week of %d lines; medians of %d "
      "rounds\n",
      invoices, kLines, kWeekLines, rounds);
  std::printf("%-8s %10s %12s %12s %12s %12s %8s\n", "invoices", "invoices/s", "ms/invoice", "protocol ms",
              "storage ms", "floor ms", "ratio");
  QTemporaryDir serverFolder;
  QTemporaryDir floorFolder;
  Server server(serverFolder.path(), false);
  RunLoad(server.service.port(), 1, kWeekLines / kLines, QStringLiteral("FILL"), true, 0, &ResentRequests,
          kAccepted);
  QDir().mkpath(QDir(floorFolder.path()).filePath(QStringLiteral("SvrSI")));
  const QString name = QStringLiteral("SvrSI/SvTrnSI2024.") + kSite;
  QFile::copy(QDir(serverFolder.path()).filePath(name), QDir(floorFolder.path()).filePath(name));
  EchoServer echoServer;
  for (const bool present : {false, true}) {
    std::vector<double> loads, protocols, storages, ratios;
    int errors = 0;
    for (int round = 0; round < rounds; ++round) {
      // New invoices take a tag of their own each round; present ones are those of the first round.
      const QString tag = present ? QStringLiteral("N0") : QStringLiteral("N%1").arg(round);
      const LoadResult load =
          RunLoad(server.service.port(), 1, invoices, tag, true, 0, &ResentRequests, kAccepted);
      const LoadResult echo =
          RunLoad(echoServer.port, 1, invoices, tag, false, 0, &ResentRequests, kAccepted);
      ResentStorageFloor storage(floorFolder.path());
      const double storageFloor = storage.perInvoice(invoices, present);
      errors += load.errors + echo.errors;
      loads.push_back(load.seconds / load.invoices);
      protocols.push_back(echo.seconds / echo.invoices);
      storages.push_back(storageFloor);
      ratios.push_back(loads.back() / (protocols.back() + storages.back()));
    }
    const double perInvoice = Median(loads);
    std::printf("%-8s %10.1f %12.2f %12.3f %12.2f %12.2f %8.2f%s\n", present ? "present" : "new",
                1 / perInvoice, perInvoice * 1e3, Median(protocols) * 1e3, Median(storages) * 1e3,
                (Median(protocols) + Median(storages)) * 1e3, Median(ratios), errors ? "  (errors!)" : "");
  }
  server.service.closeAll();
  server.scheduler.drain();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nsi.*.info=false"));
  const int perConnection1 = argc > 1 ? std::atoi(argv[1]) : 20;
  const int perConnection8 = argc > 2 ? std::atoi(argv[2]) : 5;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
  const QByteArray only = argc > 4 ? QByteArray(argv[4]) : QByteArray();

  if (only == "serve") {
    QTemporaryDir folder;
    Server server(folder.path(), argc > 5);
    RunLoad(server.service.port(), 1, 1, QStringLiteral("WARM"), true);
    const LoadResult load = RunLoad(server.service.port(), 1, perConnection1, QStringLiteral("S"), true);
    std::printf("%.2f ms/invoice, server cpu %.2f ms, errors %d\n", load.seconds / load.invoices * 1e3,
                load.serverCpuSeconds / load.invoices * 1e3, load.errors);
    return 0;
  }
  if (only == "resent") {
    ResentTable(perConnection1, rounds);
    return 0;
  }
  if (only.isEmpty() || only == "road") {
    RoadTable(perConnection1, perConnection8, rounds);
    RoadFloorTable(perConnection1, rounds);
  }
  if (only.isEmpty() || only == "group") GroupCommitTable(perConnection8, rounds);
  if (only.isEmpty() || only == "floor") FloorTable(perConnection1, perConnection8, rounds);
  return 0;
}
