#pragma once

// What the AR benchmarks share: the server under test in this process (transaction and invoice
// sockets over the whole posting route), an AR card loaded with open invoices, blocking loopback
// clients that send one request and read one reply at a time, the echo server of the protocol floor,
// and the raw SQLite handle of the storage floor.

#include <sqlite3.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dao/engine.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "database/password_state.h"
#include "dispatch/invoice_table.h"
#include "dispatch/transaction_table.h"
#include "invoice/invoice_context.h"
#include "loopback_sockets.h"
#include "measure.h"
#include "net/family_service.h"
#include "net/net_env.h"
#include "platform/headless_prompter.h"
#include "platform/system_library.h"
#include "net_world.h"
#include "server_files.h"

namespace si::bench {

inline constexpr char kVersion[] = "SISERVER 1.0.0";
inline constexpr char kPassword[] = "Pass-5x";
inline constexpr char kSite[] = "BEN";
inline constexpr int kOutlets = 30;
inline constexpr double kSales = 1000;
inline constexpr double kTax = 100;

// The frame of a request: VersionField, password, command.
QByteArray RequestFrame(const QByteArray& command);

// An open invoice of a batch: its number, outlet and confirmation number; every other one is settled
// by the benchmark's request.
struct Invoice {
  QString number;
  QString outlet;
  int confirmNumber = 0;
  bool settles = false;
};
// A request record of `length` characters: each text left-justified in 20 at its 1-based position.
QString FixedRecord(int length, std::initializer_list<std::pair<int, QString>> fields);

// `count` invoices of a batch, numbered from nextConfirmNumber on (which moves past them).
std::vector<Invoice> Batch(const QString& name, int count, int& nextConfirmNumber);

struct LoadResult {
  double seconds = 0;
  int requests = 0;
  int errors = 0;
};
// `connections` client threads, each sending its share of the commands in turn (one round trip each),
// from a common start to the end of the last. A reply that does not contain `accepted` (when given)
// counts as an error. With `quitLoop` the last client ends the Qt loop, which serves the in-process
// server.
LoadResult RunLoad(quint16 port, int connections, const std::vector<QByteArray>& commands,
                   const QByteArray& accepted, bool quitLoop);

// The server under test, in this process on the main thread: week 2 of period month 3 of 2024,
// working date 6 March 2024, station "BENCH".
struct Server : ServerFiles, NetCore {
  explicit Server(const QString& folder);

  QString computerName = QStringLiteral("BENCH");
  platform::BusinessClock clock;
  invoice::InvoiceContext ctx;
  dispatch::ServingContext serving;
  dispatch::TransactionTable transactionTable;
  net::FamilyService transaction;
  dispatch::InvoiceTable invoiceTable;
  net::FamilyService invoice;
};

// Books the invoices onto the server's AR card (sales 1000, tax 100, nothing paid, no giro, product
// group G1) and gives each outlet a summary row that counts plenty of invoices, in one transaction.
void Prebook(Server& server, const std::vector<Invoice>& invoices);

// SvrSumSI with the history file of 2024 attached as "h", journal TRUNCATE and sync FULL as the
// server's files, for the storage floor's raw statements.
class RawFiles {
 public:
  explicit RawFiles(const QString& folder);
  ~RawFiles();
  void exec(const std::string& sql);
  sqlite3_stmt* prepare(const std::string& sql);
  // Binds outlet (1), invoice number (2) and confirmation number (3).
  static void bindKey(sqlite3_stmt* s, const Invoice& invoice);
  static void bindText(sqlite3_stmt* s, int index, const QString& text);
  // Steps the statement to its end and resets it.
  static void done(sqlite3_stmt* s);
  // A settled invoice's move into the year's archive: each card row `rows` selects by key (its _rid
  // first, then the ten archived values) is inserted by `archive` and then deleted by `remove` (_rid).
  struct SettledMove {
    sqlite3_stmt* rows = nullptr;
    sqlite3_stmt* archive = nullptr;
    sqlite3_stmt* remove = nullptr;
  };
  SettledMove prepareSettledMove();
  static void moveInvoice(const SettledMove& move, const Invoice& invoice);
  // The confirmation counter's step.
  sqlite3_stmt* prepareConfirmCounter();
  // The outlet's summary row: `select` gives _rid, NumberOfInvoice and the amount column; `update` sets
  // them (?1 _rid, ?2 count, ?3 amount); a settling request counts one invoice fewer.
  static void updateSummary(sqlite3_stmt* select, sqlite3_stmt* update, const Invoice& invoice,
                            double amount);

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

// One benchmark of requests against their floor: the table of 1 and 8 connections, each over its own
// server with every round's invoices booked first and one warm-up request per invoice of `warm`; the
// storage floor works on copies of the files made after the warm-up. Rounds alternate the server, the
// echo server and the storage floor; the table shows medians, the ratio is the median of the rounds'.
struct FloorBench {
  const char* title;      // the first line
  const char* perSecond;  // column heading, "notes/s"
  const char* perItem;    // column heading, "ms/note"
  std::function<QByteArray(const Invoice&)> command;
  QByteArray accepted;                   // what every reply of the server must contain
  std::function<quint16(Server&)> port;  // the socket the requests go to
  // The storage floor over a program folder: seconds per request over the invoices of a batch.
  std::function<std::function<double(const std::vector<Invoice>&)>(const QString& folder)> storage;
};
void RunFloorTable(const FloorBench& bench, int perConnection1, int perConnection8, int rounds);

// The storage floor of `Floor`, built over a program folder, whose `apply` does one request's reads and
// writes: seconds per request over the invoices, which the copy's card must hold.
template <class Floor>
std::function<double(const std::vector<Invoice>&)> StorageFloorOf(const QString& folder) {
  auto floor = std::make_shared<Floor>(folder);
  return [floor](const std::vector<Invoice>& invoices) {
    const auto start = Clock::now();
    for (const Invoice& invoice : invoices) floor->apply(invoice);
    return Seconds(Clock::now() - start) / static_cast<double>(invoices.size());
  };
}

// A floor benchmark's main: [requests per connection with 1 connection] [with 8 connections] [rounds],
// 200, 50 and 5 unless given; the server's debug and info logging off.
int FloorMain(int argc, char** argv, const FloorBench& bench);

}  // namespace si::bench
