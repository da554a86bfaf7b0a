// The AR data import of N rows (default 5,000): the check of every row at a fake call-cycle server and
// on the AR card, then the posting of every row (the test journal once, per row the booking on the AR
// card and summary, the GL record with its acknowledgement and the call-cycle record, each over a new
// connection as the import makes them), against fake siblings on loopback threads.
//
// Against the floor of the same work:
//   protocol floor: the same round trips (one look-up connection for all rows, per row a GL connection with
//                   request, reply and acknowledgement, and a call-cycle connection) against an echo server;
//   storage floor:  the same duplicate look-ups and card, counter and summary writes by raw prepared SQLite
//                   statements, one transaction a row, on a copy of the same file (TRUNCATE journal, FULL
//                   sync); with them the record of a booked row still to send, by its customer, number
//                   and group: written in the booking's transaction, changed when the GL server took it,
//                   dropped when the call-cycle server did (each change committed at once).
// Goal: the import at most 2 times the floor.
// Usage: import_bench [rows]

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ar/ar_context.h"
#include "dao/engine.h"
#include "database/current_period.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "database/password_state.h"
#include "loopback_sockets.h"
#include "net/net_env.h"
#include "net/scheduler.h"
#include "platform/headless_prompter.h"
#include "platform/system_library.h"
#include "platform/timer_service.h"
#include "tools/import_file.h"
#include "tools/import_runs.h"
#include "measure.h"
#include "net_world.h"
#include "raw_db.h"
#include "server_files.h"

namespace {

using si::bench::Connect;
using si::bench::ReadAll;
using si::bench::WriteAll;
using si::bench::Clock;
using si::bench::Seconds;
constexpr char kVersion[] = "SISERVER 1.0.0";
constexpr char kSite[] = "BEN";

QByteArray Frame(const QByteArray& body) {
  return (" " + QByteArray::number(body.size())).leftJustified(10, ' ') + body;
}

QByteArray Version() {
  return QByteArray(kVersion).leftJustified(20, ' ');
}

// The body of the next frame; empty when the peer closed.
QByteArray ReadBody(int fd) {
  char field[11] = {};
  if (!ReadAll(fd, field, 10)) return {};
  QByteArray body(std::strtol(field, nullptr, 10), Qt::Uninitialized);
  if (!ReadAll(fd, body.data(), body.size())) return {};
  return body;
}

// A sibling on its own thread: every connection in turn, every frame answered by `answer` (nothing when
// it returns an empty text), until the listening socket is shut down.
class Sibling {
 public:
  explicit Sibling(std::function<QByteArray(const QByteArray& body)> answer) : answer_(std::move(answer)) {
    listener_ = si::bench::Listen(port_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~Sibling() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  quint16 port() const { return port_; }

 private:
  void serve() {
    for (;;) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      for (QByteArray body = ReadBody(fd); !body.isEmpty(); body = ReadBody(fd)) {
        const QByteArray reply = answer_(body);
        if (!reply.isEmpty() && !WriteAll(fd, Frame(reply))) break;
      }
      ::close(fd);
    }
  }

  std::function<QByteArray(const QByteArray&)> answer_;
  quint16 port_ = 0;
  int listener_ = -1;
  std::thread thread_;
};

QByteArray CustomerAnswer(const QByteArray&) {
  QByteArray record(1320, ' ');
  record.replace(1060, 4, "SR01");
  record.replace(1080, 4, "SM01");
  record.replace(1160, 13, "1000000000000");
  record.replace(1200, 5, "KNOWN");
  return Version() + "@@FindCustomer@@" + record;
}

QByteArray GLAnswer(const QByteArray& body) {
  if (body.contains("@@TestJournal@@")) return Version() + "@@GLModule-Exists@@";
  if (body.contains("@@SendingARDirectToARCard@@")) return Version() + "@@SendingDataToGLServer-Accepted@@";
  return {};  // the acknowledgement
}

QByteArray CallCycleAnswer(const QByteArray&) {
  return Version() + "(ARPaymentTransactionToCC-Accepted)";
}

struct Server : si::bench::ServerFiles, si::bench::NetCore {
  explicit Server(const QString& folder)
      : ServerFiles(folder),
        NetCore(prompter),
        ar{protocol, openers, period, workingDate, siteCode, computerName} {
    period.LocalPeriodWeek = 1;
    period.ClosingGroupPeriodCodes[0] = QStringLiteral("20240301");
    identity.versionField = Version();
    identity.siteCode = siteCode;
    modules[si::net::kCallCycleModule] = {QStringLiteral("127.0.0.1"), QStringLiteral("cc-pw"), true};
    modules[si::tools::kGLModule] = {QStringLiteral("127.0.0.1"), QStringLiteral("gl-pw"), true};
  }

  QString computerName = QStringLiteral("BENCH");
  si::ar::ARContext ar;
  si::net::ModuleMap modules;
};

QByteArray ImportFile(int rows, const char* prefix) {
  QByteArray file;
  for (int i = 1; i <= rows; ++i) {
    file += QByteArray::number(i % 65000 + 1) + ",C" + QByteArray::number(i % 300) + ",05/03/2024," + prefix +
            QByteArray::number(i) + ",R" + QByteArray::number(i) + ",1000.5,100,0,100,30,CF\n";
  }
  return file;
}

double RunImport(Server& server, Sibling& lookup, Sibling& gl, Sibling& callCycle, int rows, int& saved) {
  si::tools::ImportSession session;
  session.rows = si::tools::ParseImportFile(ImportFile(rows, "IMP")).rows;
  session.fileLoaded = true;
  si::tools::ImportLinks links{server.env, server.modules, server.prompter, server.ar, server.computerName};
  links.lookupPort = lookup.port();
  links.glPort = gl.port();
  links.callCyclePort = callCycle.port();
  const auto start = Clock::now();
  Clock::time_point end;
  si::net::spawn(server.scheduler, server.registry,
                 [&]() -> QCoro::Task<> {
                   (void)co_await si::tools::VerifyImportRows(session, links);
                   (void)co_await si::tools::AcceptImportRows(session, links);
                   end = Clock::now();
                   QCoreApplication::quit();
                 },
                 {});
  QCoreApplication::exec();
  saved = 0;
  for (const auto& row : session.rows) saved += row.status == si::tools::status::Saved ? 1 : 0;
  return Seconds(end - start);
}

using si::bench::Raw;

void Step(sqlite3_stmt* statement) {
  while (sqlite3_step(statement) == SQLITE_ROW) {
  }
  sqlite3_reset(statement);
}

// A prefix and a number; appended, as GCC 12 misreads a string made by operator+ on a literal.
std::string Numbered(const char* prefix, int n) {
  std::string text(prefix);
  text += std::to_string(n);
  return text;
}

// The same round trips against an echo server, and the same storage work by raw statements.
double RunFloor(const QString& summaryCopy, quint16 echoPort, int rows) {
  Raw raw;
  sqlite3_open_v2(summaryCopy.toUtf8().constData(), &raw.db, SQLITE_OPEN_READWRITE, nullptr);
  raw.exec("PRAGMA journal_mode=TRUNCATE; PRAGMA synchronous=FULL");
  const std::string site = kSite;
  const std::string card = "\"DetailARCard" + site + "\"";
  const std::string summary = "\"ARSummaryOutlet" + site + "\"";
  const std::string pending = "\"ImportPending" + site + "\"";
  sqlite3_stmt* duplicate = raw.prepare("SELECT 1 FROM " + card + " WHERE NumberTRN = ?1 LIMIT 1");
  const std::string pendingKey =
      " WHERE NumberTRN = ?1 AND CustomerCode = ?2 AND GroupProduct = 'CF' AND ARDirectRecord1 IS NOT NULL "
      "AND ARDirectRecord2 IS NOT NULL";
  sqlite3_stmt* stillToSend = raw.prepare(
      "SELECT Stage, SubRouteCode, SalesmanCode, CustomerCode, NumberTRN, GroupProduct, ARDirectRecord1, "
      "ARDirectRecord2 FROM " +
      pending + pendingKey + " LIMIT 1");
  // The AR-direct record that booked the row, kept in two halves as the server keeps it.
  const std::string recordHalf(250, 'R');
  sqlite3_stmt* keepPending = raw.prepare(
      "INSERT INTO " + pending +
      " (NumberTRN, Stage, SubRouteCode, SalesmanCode, CustomerCode, GroupProduct, ARDirectRecord1, "
      "ARDirectRecord2) VALUES (?1, 1, 'SR01', 'SM01', ?2, 'CF', ?3, ?3)");
  sqlite3_stmt* glTook = raw.prepare("UPDATE " + pending + " SET Stage = 2" + pendingKey);
  sqlite3_stmt* allTook = raw.prepare("DELETE FROM " + pending + pendingKey);
  sqlite3_stmt* counter =
      raw.prepare("UPDATE \"ConfirmNumberTRN" + site + "\" SET ConfirmNumber = ConfirmNumber + 1");
  sqlite3_stmt* readCounter =
      raw.prepare("SELECT ConfirmNumber FROM \"ConfirmNumberTRN" + site + "\" LIMIT 1");
  sqlite3_stmt* entry = raw.prepare(
      "INSERT INTO " + card +
      " (ServerConfirmNumber, DateTRN, CustomerCode, NumberTRN, TypeOfTRN, ReferenceNumber, PaymentAmount, "
      "CreditNoteAmount, DebetNoteAmount, TaxAmount, SalesAmount, CreditTerm, GroupProduct) VALUES (?1, "
      "38416, ?2, "
      "?3, 16, ?3, 100, 0, 0, 100, 1000.5, 31, 'CF')");
  sqlite3_stmt* findSummary = raw.prepare("SELECT _rid, NumberOfInvoice FROM " + summary +
                                          " WHERE OutletCode = ?1 AND GroupProductCode = 'CF' LIMIT 1");
  sqlite3_stmt* updateSummary = raw.prepare("UPDATE " + summary +
                                            " SET SubRouteCode = 'SR01', SalesmanCode = 'SM01', "
                                            "NumberOfInvoice = NumberOfInvoice + 1, PaymentAmount = "
                                            "PaymentAmount + 100, TaxAmount = TaxAmount + 100, SalesAmount = "
                                            "SalesAmount + 1000.5 WHERE OutletCode = ?1 "
                                            "AND GroupProductCode = 'CF'");

  const QByteArray lookupFrame = Frame(QByteArray(171, 'L'));
  const QByteArray glFrame = Frame(QByteArray(593, 'G'));
  const QByteArray ackFrame = Frame(Version() + "@@ConfirmNumberFromGLServer-Accepted@@");
  const QByteArray callCycleFrame = Frame(QByteArray(425, 'C'));
  const auto start = Clock::now();
  const int lookup = Connect(echoPort);
  for (int i = 1; i <= rows; ++i) {
    const std::string number = Numbered("FLR", i);
    const std::string customer = Numbered("C", i % 300);
    WriteAll(lookup, lookupFrame);
    (void)ReadBody(lookup);
    sqlite3_bind_text(stillToSend, 1, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stillToSend, 2, customer.c_str(), -1, SQLITE_TRANSIENT);
    Step(stillToSend);
    sqlite3_bind_text(duplicate, 1, number.c_str(), -1, SQLITE_TRANSIENT);
    Step(duplicate);
  }
  ::close(lookup);
  for (int i = 1; i <= rows; ++i) {
    const std::string number = Numbered("FLR", i);
    const std::string customer = Numbered("C", i % 300);
    sqlite3_bind_text(stillToSend, 1, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stillToSend, 2, customer.c_str(), -1, SQLITE_TRANSIENT);
    Step(stillToSend);
    raw.exec("BEGIN");
    sqlite3_bind_text(duplicate, 1, number.c_str(), -1, SQLITE_TRANSIENT);
    Step(duplicate);
    Step(counter);
    Step(readCounter);
    sqlite3_bind_int(entry, 1, i);
    sqlite3_bind_text(entry, 2, customer.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(entry, 3, number.c_str(), -1, SQLITE_TRANSIENT);
    Step(entry);
    sqlite3_bind_text(findSummary, 1, customer.c_str(), -1, SQLITE_TRANSIENT);
    Step(findSummary);
    sqlite3_bind_text(updateSummary, 1, customer.c_str(), -1, SQLITE_TRANSIENT);
    Step(updateSummary);
    sqlite3_bind_text(keepPending, 1, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(keepPending, 2, customer.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(keepPending, 3, recordHalf.c_str(), -1, SQLITE_STATIC);
    Step(keepPending);
    raw.exec("COMMIT");
    const int glLink = Connect(echoPort);
    WriteAll(glLink, glFrame);
    (void)ReadBody(glLink);
    WriteAll(glLink, ackFrame);
    ::close(glLink);
    sqlite3_bind_text(glTook, 1, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(glTook, 2, customer.c_str(), -1, SQLITE_TRANSIENT);
    Step(glTook);
    const int ccLink = Connect(echoPort);
    WriteAll(ccLink, callCycleFrame);
    (void)ReadBody(ccLink);
    ::close(ccLink);
    sqlite3_bind_text(allTook, 1, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(allTook, 2, customer.c_str(), -1, SQLITE_TRANSIENT);
    Step(allTook);
  }
  const double seconds = Seconds(Clock::now() - start);
  for (sqlite3_stmt* s : {duplicate, stillToSend, keepPending, glTook, allTook, counter, readCounter, entry,
                          findSummary, updateSummary})
    sqlite3_finalize(s);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
  const int rows = argc > 1 ? std::atoi(argv[1]) : 5000;
  QTemporaryDir folder;
  Server server(folder.path());
  Sibling lookup(CustomerAnswer);
  Sibling gl(GLAnswer);
  Sibling callCycle(CallCycleAnswer);
  int saved = 0;
  const double ours = RunImport(server, lookup, gl, callCycle, rows, saved);

  // The floor works on a copy of the file the import left, so both see the same tables and sizes.
  const QString summary = QDir(folder.path()).filePath(QStringLiteral("SvrSI/SvrSumSI.") + kSite);
  const QString copy = summary + QStringLiteral(".floor");
  QFile::copy(summary, copy);
  Sibling echo([](const QByteArray& body) { return body; });
  const double floor = RunFloor(copy, echo.port(), rows);

  std::printf("%-52s %10s %12s\n", "measure", "seconds", "rows/s");
  std::printf("%-52s %10.3f %12.0f\n", "import: check and posting", ours, rows / ours);
  std::printf("%-52s %10.3f %12.0f\n", "floor: echo round trips + raw statements", floor, rows / floor);
  std::printf("ratio %.2f (goal at most 2.00), %d rows, %d saved\n", ours / floor, rows, saved);
  return saved == rows ? 0 : 1;
}
