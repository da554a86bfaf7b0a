// End to end: clients post invoices to the test server, which dies with SIGKILL inside a posting, then
// is killed by the test while the clients post; every invoice must then be whole in the logs, the cost
// records and the AR card or absent from all three, every confirmed one present under its number, and after a
// restart the server serves on (an invoice sent again is answered with its logged number).

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "dao/engine.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "database/password_state.h"
#include "invoice/period_log_posting.h"
#include "invoice_messages_builder.h"
#include "platform/scripted_prompter.h"
#include "platform/system_library.h"
#include "support/event_pump.h"
#include "support/temp_program_folder.h"
#include "support/wire_client.h"
#include "test_server_identity.h"
#include "text/day_serial.h"

namespace si::invoice::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kLines = 5;

// The test server as a child process.
class ServerProcess {
 public:
  ServerProcess(const QString& folder, const QStringList& arguments) {
    process_.setProgram(QStringLiteral(SI_INTAKE_TEST_SERVER));
    process_.setArguments(QStringList{folder} + arguments);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  }
  ~ServerProcess() { kill(); }

  // The port it listens on, once it said so; 0 when it did not start.
  quint16 start() {
    process_.start();
    if (!process_.waitForStarted(10'000)) return 0;
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains('\n') && timer.elapsed() < 20'000) {
      if (!process_.waitForReadyRead(1'000) && process_.state() != QProcess::Running) return 0;
      out += process_.readAllStandardOutput();
    }
    if (!out.startsWith("PORT ")) return 0;
    return static_cast<quint16>(out.mid(5).trimmed().toUInt());
  }
  void kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();  // SIGKILL
    process_.waitForFinished(10'000);
  }

 private:
  QProcess process_;
};

// One client posting its invoices one after the other, step by step.
class Poster {
 public:
  Poster(quint16 port, std::deque<TestInvoice> invoices) : invoices_(std::move(invoices)) {
    client_ = std::make_unique<test::WireClient>(QByteArray(kServerVersion), QByteArray(kServerPassword));
    connected_ = client_->connectTo(port);
    next();
  }
  bool busy() const { return connected_ && !client_->closedByServer() && (step_ >= 0 || !invoices_.empty()); }
  bool hasReply() const { return client_->framesReady() > 0; }

  // Takes the reply that arrived and sends the next request.
  void onReply(std::map<QString, QByteArray>& completions) {
    const QByteArray reply = client_->nextReply(0ms).value_or(QByteArray());
    if (reply.startsWith("@@SendingAllInvoice-Completed@@")) {
      completions[current_.number] = reply;
      step_ = -1;
      next();
      return;
    }
    if (reply == "@@SendingInvoice-Error@@") {
      failures_.push_back(current_);
      step_ = -1;
      next();
      return;
    }
    ++step_;
    send();
  }
  const std::vector<TestInvoice>& failures() const { return failures_; }
  // The end of an invoice is on its way: the server is about to post it.
  bool posting() const { return busy() && step_ == 2 + static_cast<int>(current_.lines.size()); }

 private:
  void next() {
    if (invoices_.empty()) return;
    current_ = invoices_.front();
    invoices_.pop_front();
    step_ = 0;
    send();
  }
  void send() {
    if (step_ == 0) {
      client_->send(RequestCommand());
    } else if (step_ == 1) {
      client_->send(HeaderCommand(current_));
    } else if (step_ - 2 < static_cast<int>(current_.lines.size())) {
      client_->send(LineCommand(current_, step_ - 2));
    } else {
      client_->send(EndCommand());
    }
  }

  std::unique_ptr<test::WireClient> client_;
  bool connected_ = false;
  std::deque<TestInvoice> invoices_;
  TestInvoice current_;
  int step_ = -1;
  std::vector<TestInvoice> failures_;
};

// Runs the posters until stop() holds, all are done, or the limit passes.
void Drive(std::vector<std::unique_ptr<Poster>>& posters, std::map<QString, QByteArray>& completions,
           const std::function<bool()>& stop, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < limit.count() && !stop()) {
    bool anyBusy = false;
    for (auto& p : posters) anyBusy = anyBusy || p->busy();
    if (!anyBusy) return;
    test::PumpUntil(
        [&] {
          for (auto& p : posters)
            if (p->hasReply()) return true;
          return false;
        },
        1s);
    for (auto& p : posters) {
      while (p->hasReply() && !stop()) p->onReply(completions);
    }
  }
}

struct LoggedInvoice {
  int headers = 0;
  int lines = 0;
  bool linesInRange = true;
  int confirmNumber = 0;
  int costRows = 0;
  int cardRows = 0;
};

// Reads the current week's logs in this process (the server is not running): per invoice number,
// its header rows, its lines and whether they lie in the header's line range.
std::map<QString, LoggedInvoice> ReadLogs(const QString& folder) {
  dao::Engine engine;
  platform::SystemLibrary library(folder, QLatin1String(kServerSiteCode), database::MakeFormatProbe(engine));
  library.Initialize();
  database::PasswordState passwords = database::PasswordState::FromPieces(
      platform::PasswordPieces::Build(), QLatin1String(kServerLoginPassword));
  platform::ScriptedPrompter prompter;
  database::OpenProtocol protocol(engine, library, prompter, passwords, folder, library.SiteCode());
  const database::CurrentPeriod period = ServerPeriod();
  database::FileOpeners openers(protocol, period);
  std::map<QString, LoggedInvoice> logged;
  // Opened for writing, so that a transaction the kill cut short is rolled back first.
  auto history = openers.OpenFilePeriodLogTRN(1, database::HistoryAccess::Write);
  if (!history.ok()) return logged;
  const PeriodLogTables tables = PeriodLogTablesFor(QStringLiteral("20240302"), library.SiteCode().trimmed());
  std::map<QString, std::pair<double, double>> ranges;
  auto headers = history->db.openRecordset(dao::Query(tables.header), dao::RecordsetType::Snapshot);
  if (headers.ok()) {
    for (; !headers->eof(); (void)headers->moveNext()) {
      const QString number = headers->value(QStringLiteral("NumberInvoice"))->toTextOr(QString());
      LoggedInvoice& invoice = logged[number];
      ++invoice.headers;
      invoice.confirmNumber =
          static_cast<int>(headers->value(QStringLiteral("ServerConfirmNumber"))->toDoubleOr(0));
      ranges[number] = {headers->value(QStringLiteral("DetailRecNoStart"))->toDoubleOr(0),
                        headers->value(QStringLiteral("DetailRecNoEnd"))->toDoubleOr(0)};
    }
  }
  auto lines = history->db.openRecordset(dao::Query(tables.detail), dao::RecordsetType::Snapshot);
  if (lines.ok()) {
    for (; !lines->eof(); (void)lines->moveNext()) {
      const QString number = lines->value(QStringLiteral("InvoiceNumber"))->toTextOr(QString());
      LoggedInvoice& invoice = logged[number];
      ++invoice.lines;
      const double noUrut = lines->value(QStringLiteral("NoUrut"))->toDoubleOr(0);
      const auto range = ranges.find(number);
      if (range == ranges.end() || noUrut < range->second.first || noUrut > range->second.second) {
        invoice.linesInRange = false;
      }
    }
  }
  auto summary = openers.OpenFileKartuPiutang(1);
  if (!summary.ok()) return logged;
  auto costs =
      summary->openRecordset(dao::Query(QStringLiteral("ItemHPPRecord") + library.SiteCode().trimmed()),
                             dao::RecordsetType::Snapshot);
  if (costs.ok()) {
    for (; !costs->eof(); (void)costs->moveNext()) {
      ++logged[costs->value(QStringLiteral("InvoiceNumber"))->toTextOr(QString())].costRows;
    }
  }
  auto card =
      summary->openRecordset(dao::Query(QStringLiteral("DetailARCard") + library.SiteCode().trimmed()),
                             dao::RecordsetType::Snapshot);
  if (card.ok()) {
    for (; !card->eof(); (void)card->moveNext()) {
      ++logged[card->value(QStringLiteral("NumberTRN"))->toTextOr(QString())].cardRows;
    }
  }
  return logged;
}

int ConfirmNumberOf(const QByteArray& completion) {
  return completion.mid(completion.indexOf("C/SI/") + 5).toInt();
}

// Every invoice is whole or absent; every confirmed one is present under its number.
void ExpectWholeOrAbsent(const std::map<QString, LoggedInvoice>& logged, const std::vector<TestInvoice>& sent,
                         const std::map<QString, QByteArray>& completions, const char* when) {
  for (const TestInvoice& invoice : sent) {
    const auto found = logged.find(invoice.number);
    const auto confirmed = completions.find(invoice.number);
    if (found == logged.end() || found->second.headers == 0) {
      if (found != logged.end()) {
        EXPECT_EQ(found->second.lines, 0)
            << when << ": lines without header " << invoice.number.toStdString();
        EXPECT_EQ(found->second.costRows, 0)
            << when << ": cost rows without header " << invoice.number.toStdString();
        EXPECT_EQ(found->second.cardRows, 0)
            << when << ": AR card rows without header " << invoice.number.toStdString();
      }
      EXPECT_EQ(confirmed, completions.end())
          << when << ": confirmed " << invoice.number.toStdString() << " absent";
      continue;
    }
    const LoggedInvoice& l = found->second;
    EXPECT_EQ(l.headers, 1) << when << ": " << invoice.number.toStdString();
    EXPECT_EQ(l.lines, kLines) << when << ": " << invoice.number.toStdString();
    EXPECT_TRUE(l.linesInRange) << when << ": " << invoice.number.toStdString();
    EXPECT_EQ(l.costRows, kLines) << when << ": " << invoice.number.toStdString();
    EXPECT_EQ(l.cardRows, 1) << when << ": " << invoice.number.toStdString();
    if (confirmed != completions.end()) {
      EXPECT_EQ(l.confirmNumber, ConfirmNumberOf(confirmed->second))
          << when << ": " << invoice.number.toStdString();
    }
  }
  for (const auto& [number, l] : logged) {
    const bool known =
        std::any_of(sent.begin(), sent.end(), [&](const TestInvoice& i) { return i.number == number; });
    EXPECT_TRUE(known) << when << ": rows of an invoice never sent: " << number.toStdString();
  }
}

TEST(IntakeCrashTest, AKilledServerLeavesEveryInvoiceWholeOrAbsent) {
  test::TempProgramFolder folder;
  std::vector<TestInvoice> sent;
  constexpr int kClients = 4;
  constexpr int kPerClient = 5;
  std::vector<std::deque<TestInvoice>> queues(kClients);
  for (int c = 0; c < kClients; ++c) {
    for (int i = 0; i < kPerClient; ++i) {
      TestInvoice invoice = InvoiceWithLines(QStringLiteral("C%1/INV/%2").arg(c).arg(i), kLines);
      invoice.date = text::DayNumber(QDate::currentDate());  // inside the cost records' 240 days
      sent.push_back(invoice);
      queues[c].push_back(invoice);
    }
  }
  // Every client sends all its invoices (again) until it is done or the server is gone; a posted one is
  // answered with its logged number, the others are posted.
  auto run = [&](QStringList serverArguments, std::map<QString, QByteArray>& completions,
                 const std::function<bool(const std::vector<std::unique_ptr<Poster>>&)>& killNow) {
    ServerProcess server(folder.path(), serverArguments);
    const quint16 port = server.start();
    ASSERT_NE(port, 0) << "the test server did not start";
    std::vector<std::unique_ptr<Poster>> posters;
    for (auto& queue : queues) posters.push_back(std::make_unique<Poster>(port, queue));
    Drive(
        posters, completions, [&] { return killNow(posters); }, 60s);
    server.kill();
  };
  auto posting = [](const std::vector<std::unique_ptr<Poster>>& posters) {
    return std::any_of(posters.begin(), posters.end(), [](const auto& p) { return p->posting(); });
  };

  // The server dies inside the transaction of its sixth posting: logs, cost records, AR card and summary
  // and statistics are written, not committed.
  std::map<QString, QByteArray> first;
  run({QStringLiteral("--die-in-posting"), QStringLiteral("6")}, first, [](const auto&) { return false; });
  // A reply on its way when the server died may be lost with the connection.
  EXPECT_LE(first.size(), 5u);
  auto logged = ReadLogs(folder.path());
  ExpectWholeOrAbsent(logged, sent, first, "after dying inside a posting");
  EXPECT_EQ(logged.size(), 5u);

  // Killed by the test while the clients are in the middle of their invoices, just after one of them
  // sent the end of an invoice.
  std::map<QString, QByteArray> second;
  run({}, second, [&](const auto& posters) { return second.size() >= 12 && posting(posters); });
  ASSERT_GE(second.size(), 12u);
  ExpectWholeOrAbsent(ReadLogs(folder.path()), sent, second, "after the kill");

  std::map<QString, QByteArray> last;
  run({}, last, [](const auto&) { return false; });
  ASSERT_EQ(last.size(), sent.size());
  for (const auto& [number, reply] : first) EXPECT_EQ(last[number], reply) << number.toStdString();
  for (const auto& [number, reply] : second) EXPECT_EQ(last[number], reply) << number.toStdString();
  logged = ReadLogs(folder.path());
  ExpectWholeOrAbsent(logged, sent, last, "after the restart");
  EXPECT_EQ(logged.size(), sent.size());
}

}  // namespace
}  // namespace si::invoice::testing
