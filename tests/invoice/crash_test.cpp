// End to end: the built si-server, installed headless on a temporary program folder, is killed with
// SIGKILL while clients post invoices over its transaction socket, and started again on the same folder.
// After every kill each invoice must be whole in the logs, the cost records and the AR card or absent from
// all three, each one whose completion arrived present under its number, and the logged numbers must run
// from 1 without gap or repeat. At the end every invoice sent again is answered with its logged number.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include <unistd.h>

#include "ar/ar_tables.h"
#include "dao/engine.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "database/password_state.h"
#include "invoice/item_cost_records.h"
#include "invoice/period_log_posting.h"
#include "invoice_messages_builder.h"
#include "platform/file_names.h"
#include "platform/scripted_prompter.h"
#include "platform/system_library.h"
#include "support/event_pump.h"
#include "support/temp_program_folder.h"
#include "support/wire_client.h"
#include "text/day_serial.h"

namespace si::invoice::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kPassword[] = "crash-pw";  // login and connection password
constexpr char kSiteCode[] = "CRS";
constexpr char kVersionField[] = "CRS" SI_VERSION_TEXT;
// A fixed day keeps the current week, and with it the log tables, the same on every start.
constexpr char kClock[] = "2024-03-05 10:00:00";
constexpr char kYear[] = "2024";
constexpr int kTransactionPort = 21766;
constexpr int kLines = 5;
constexpr int kClients = 4;
constexpr int kPerClient = 8;
constexpr int kConfirmedBeforeKill = 6;  // per start
constexpr int kMaxKills = 3;

// Whether the server's listening ports under this offset are free.
bool PortsFree(int offset) {
  for (int base : {21760, 21761, kTransactionPort, 21768}) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::Any, static_cast<quint16>(base + offset))) return false;
  }
  return true;
}

// A port offset of this test's own: above the end-to-end tests' (1000 to 9990, their ports reach 31758),
// with every port of the server (21701 to 21768 plus it) below the ephemeral range (32768 and up), where
// other tests' client sockets could hold it. From this process's id on, the first whose ports are free.
int PortOffset() {
  static const int offset = [] {
    constexpr int kFirst = 10060;
    constexpr int kSlots = 94;  // the last, 10990, puts 21768 at 32758
    const int start = static_cast<int>(::getpid() % kSlots);
    for (int i = 0; i < kSlots; ++i) {
      const int candidate = kFirst + (start + i) % kSlots * 10;
      if (PortsFree(candidate)) return candidate;
    }
    return kFirst + start * 10;
  }();
  return offset;
}

// The built si-server, started headless on the program folder; its log is collected as it comes.
class ServerProcess {
 public:
  ServerProcess(const QString& folder, bool install) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead,
                     [this] { log_ += QString::fromUtf8(process_.readAll()); });
    QStringList args;
    args << QStringLiteral("--headless") << QStringLiteral("--program-folder") << folder
         << QStringLiteral("--site-code") << QLatin1String(kSiteCode) << QStringLiteral("--station")
         << QStringLiteral("CRASH") << QStringLiteral("--port-offset") << QString::number(PortOffset())
         << QStringLiteral("--clock") << QLatin1String(kClock);
    if (install) {
      args << QStringLiteral("--install-server") << QLatin1String(kPassword)
           << QStringLiteral("--default-calendar");
    }
    process_.start(QStringLiteral(SI_SERVER_PATH), args);
  }
  ~ServerProcess() { kill(); }

  bool waitServing() {
    const QString serving = QStringLiteral("start-up completed");
    test::PumpUntil([&] { return log_.contains(serving) || process_.state() == QProcess::NotRunning; }, 180s);
    return log_.contains(serving);
  }
  // SIGKILL, and the process reaped.
  void kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(10'000);
  }
  // SIGTERM: the orderly end; its exit code.
  int stop() {
    process_.terminate();
    if (!test::PumpUntil([&] { return process_.state() == QProcess::NotRunning; }, 30s)) kill();
    return process_.exitCode();
  }
  QString log() const { return log_; }

 private:
  QProcess process_;
  QString log_;
};

// One client posting its invoices one after the other, each step sent on the previous step's reply.
class Poster {
 public:
  explicit Poster(std::deque<TestInvoice> invoices) : invoices_(std::move(invoices)) {
    connected_ = client_.connectTo(static_cast<quint16>(kTransactionPort + PortOffset()));
    if (!connected_) faults_.push_back(QStringLiteral("cannot connect"));
    next();
  }
  bool busy() const { return connected_ && !client_.closedByServer() && step_ >= 0; }
  bool hasReply() const { return client_.framesReady() > 0; }

  // Takes the reply that arrived and sends the next request.
  void onReply(std::map<QString, QByteArray>& completions) {
    const QByteArray reply = client_.nextReply(0ms).value_or(QByteArray());
    if (step_ < 0) return;
    const int last = 2 + static_cast<int>(current_.lines.size());
    if (step_ == last) {
      static const QRegularExpression completed(
          QStringLiteral("^@@SendingAllInvoice-Completed@@C/SI/\\d{7}$"));
      if (completed.match(QString::fromLatin1(reply)).hasMatch()) {
        completions[current_.number] = reply;
      } else {
        faults_.push_back(current_.number + QStringLiteral(" end: ") + QString::fromLatin1(reply));
      }
      next();
      return;
    }
    if (reply != expectedReply()) {
      faults_.push_back(current_.number + QStringLiteral(" step %1: ").arg(step_) +
                        QString::fromLatin1(reply));
      next();
      return;
    }
    ++step_;
    send();
  }
  // Replies that arrive from now on are taken, but nothing more is sent.
  void stopSending() { stopped_ = true; }
  const std::vector<QString>& faults() const { return faults_; }

 private:
  QByteArray expectedReply() const {
    if (step_ == 0) return QByteArrayLiteral("@@SI-ReadyToAccept@@");
    if (step_ == 1) return QByteArrayLiteral("@@SendingInvoiceHeader-Accepted@@");
    return QByteArrayLiteral("@@SendingInvoiceDetail-Accepted@@") + QByteArray::number(step_ - 1);
  }
  void next() {
    step_ = -1;
    if (invoices_.empty() || stopped_) return;
    current_ = invoices_.front();
    invoices_.pop_front();
    step_ = 0;
    send();
  }
  void send() {
    if (stopped_) return;
    if (step_ == 0) {
      client_.send(RequestCommand());
    } else if (step_ == 1) {
      client_.send(HeaderCommand(current_));
    } else if (step_ - 2 < static_cast<int>(current_.lines.size())) {
      client_.send(LineCommand(current_, step_ - 2));
    } else {
      client_.send(EndCommand());
    }
  }

  test::WireClient client_{QByteArray(kVersionField), QByteArray(kPassword)};
  bool connected_ = false;
  bool stopped_ = false;
  std::deque<TestInvoice> invoices_;
  TestInvoice current_;
  int step_ = -1;
  std::vector<QString> faults_;
};

using Posters = std::vector<std::unique_ptr<Poster>>;

std::uintmax_t FileSize(const QString& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(QFile::encodeName(path).toStdString(), error);
  return error ? 0 : size;
}

// The rollback journal of the current year's history file: it has content only while a write
// transaction on the file is under way (the journal mode truncates it at each commit), and only a
// posting writes that file while clients post.
QString HistoryJournal(const QString& folder) {
  const database::DataFile file = database::FileOpeners::SvTrnSI(QLatin1String(kYear));
  return platform::ResolveUnder(folder, file.folder + QLatin1Char('/') + file.stem + QLatin1Char('.') +
                                            QLatin1String(kSiteCode)) +
         QStringLiteral("-journal");
}

// Runs the posters until each is done or cut off. Once armed() holds it watches the history file's
// journal between events and kills the server as soon as the journal has content, that is inside a
// posting; then it takes the replies that had arrived. true when it killed.
bool Drive(Posters& posters, std::map<QString, QByteArray>& completions, ServerProcess& server,
           const std::function<bool()>& armed, const QString& journal) {
  const auto busyCount = [&] {
    return std::count_if(posters.begin(), posters.end(), [](const auto& p) { return p->busy(); });
  };
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 30'000) {
    const auto busy = busyCount();
    if (busy == 0) return false;
    if (armed()) {
      if (FileSize(journal) > 0) {
        server.kill();
        for (auto& p : posters) p->stopSending();
        test::PumpUntil([&] { return busyCount() == 0; }, 5s);
        for (auto& p : posters)
          while (p->hasReply()) p->onReply(completions);
        return true;
      }
      QCoreApplication::processEvents();  // no waiting: the journal is looked at after every event
    } else {
      test::PumpUntil(
          [&] {
            return busyCount() < busy ||
                   std::any_of(posters.begin(), posters.end(), [](const auto& p) { return p->hasReply(); });
          },
          1s);
    }
    for (auto& p : posters)
      while (p->hasReply()) p->onReply(completions);
  }
  ADD_FAILURE() << "the clients did not finish within 30 s";
  return false;
}

struct LoggedInvoice {
  int headers = 0;
  int lines = 0;
  int lineRange = 0;  // DetailRecNoEnd - DetailRecNoStart + 1
  bool linesInRange = true;
  int confirmNumber = 0;
  int costRows = 0;
  int cardRows = 0;
};

struct StoreContents {
  std::map<QString, LoggedInvoice> invoices;
  std::vector<int> confirmNumbers;  // of the header log, sorted
  int repeatedLineNumbers = 0;      // NoUrut values found more than once in the detail log
};

// Reads the week's logs, the cost records and the AR card of a program folder no server runs on.
StoreContents ReadStore(const QString& folder) {
  StoreContents store;
  dao::Engine engine;
  platform::SystemLibrary library(folder, QLatin1String(kSiteCode), database::MakeFormatProbe(engine));
  library.Initialize();
  database::PasswordState passwords =
      database::PasswordState::FromPieces(platform::PasswordPieces::Build(), QLatin1String(kPassword));
  platform::ScriptedPrompter prompter;
  database::OpenProtocol protocol(engine, library, prompter, passwords, folder, library.SiteCode());
  const QString site = protocol.siteSuffix();
  database::OpenOptions existing;
  existing.createIfMissing = false;

  auto history = protocol.Open(database::FileOpeners::SvTrnSI(QLatin1String(kYear)), existing);
  if (!history.ok()) {
    ADD_FAILURE() << "the history file does not open: " << history.error().description.toStdString();
    return store;
  }
  auto names = history->tableNames();
  if (!names.ok()) {
    ADD_FAILURE() << names.error().description.toStdString();
    return store;
  }
  const QString headerPrefix = QStringLiteral("InvoiceHeaderLogFilePeriod");
  const QStringList headerLogs = names->filter(QRegularExpression(
      QStringLiteral("^%1\\d{8}%2$").arg(headerPrefix, site), QRegularExpression::CaseInsensitiveOption));
  if (headerLogs.size() != 1) {
    ADD_FAILURE() << "header logs of the week: " << headerLogs.join(QLatin1Char(' ')).toStdString();
    return store;
  }
  const PeriodLogTables tables = PeriodLogTablesFor(headerLogs.front().mid(headerPrefix.size(), 8), site);

  std::map<QString, std::pair<double, double>> ranges;
  auto headers = history->openRecordset(dao::Query(tables.header), dao::RecordsetType::Snapshot);
  EXPECT_TRUE(headers.ok()) << tables.header.toStdString();
  for (; headers.ok() && !headers->eof(); (void)headers->moveNext()) {
    const QString number = headers->value(QStringLiteral("NumberInvoice"))->toTextOr(QString());
    LoggedInvoice& invoice = store.invoices[number];
    ++invoice.headers;
    invoice.confirmNumber =
        static_cast<int>(headers->value(QStringLiteral("ServerConfirmNumber"))->toDoubleOr(0));
    store.confirmNumbers.push_back(invoice.confirmNumber);
    const double start = headers->value(QStringLiteral("DetailRecNoStart"))->toDoubleOr(0);
    const double end = headers->value(QStringLiteral("DetailRecNoEnd"))->toDoubleOr(0);
    ranges[number] = {start, end};
    invoice.lineRange = static_cast<int>(end - start) + 1;
  }
  std::sort(store.confirmNumbers.begin(), store.confirmNumbers.end());
  std::set<double> lineNumbers;
  auto lines = history->openRecordset(dao::Query(tables.detail), dao::RecordsetType::Snapshot);
  EXPECT_TRUE(lines.ok()) << tables.detail.toStdString();
  for (; lines.ok() && !lines->eof(); (void)lines->moveNext()) {
    const QString number = lines->value(QStringLiteral("InvoiceNumber"))->toTextOr(QString());
    LoggedInvoice& invoice = store.invoices[number];
    ++invoice.lines;
    const double noUrut = lines->value(QStringLiteral("NoUrut"))->toDoubleOr(0);
    if (!lineNumbers.insert(noUrut).second) ++store.repeatedLineNumbers;
    const auto range = ranges.find(number);
    if (range == ranges.end() || noUrut < range->second.first || noUrut > range->second.second) {
      invoice.linesInRange = false;
    }
  }

  auto summary = protocol.Open(database::FileOpeners::SvrSumSI(), existing);
  if (!summary.ok()) {
    ADD_FAILURE() << "the summary file does not open: " << summary.error().description.toStdString();
    return store;
  }
  auto costs = summary->openRecordset(dao::Query(ItemHPPTable(site)), dao::RecordsetType::Snapshot);
  EXPECT_TRUE(costs.ok()) << ItemHPPTable(site).toStdString();
  for (; costs.ok() && !costs->eof(); (void)costs->moveNext()) {
    ++store.invoices[costs->value(QStringLiteral("InvoiceNumber"))->toTextOr(QString())].costRows;
  }
  auto card = summary->openRecordset(dao::Query(ar::ARCardTableName(site)), dao::RecordsetType::Snapshot);
  EXPECT_TRUE(card.ok()) << ar::ARCardTableName(site).toStdString();
  for (; card.ok() && !card->eof(); (void)card->moveNext()) {
    ++store.invoices[card->value(QStringLiteral("NumberTRN"))->toTextOr(QString())].cardRows;
  }
  return store;
}

// A copy of the program folder, to be read in place of it: what a kill cut short stays in the original
// for the server to roll back itself on its next start. (A cut journal names its super-journal by its
// absolute path, so the copy's journals are rolled back as the originals would be.)
bool CopyFolder(const QString& from, const QString& to) {
  QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString source = files.next();
    const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target)) return false;
  }
  return true;
}

int ConfirmNumberOf(const QByteArray& completion) {
  return completion.mid(completion.indexOf("C/SI/") + 5).toInt();
}

// Every invoice is whole or absent, every confirmed one present under its number, no rows of an
// invoice never sent, no line number twice, and the logged numbers 1, 2, 3 ... as each posting takes
// the next and a posting cut short gives its number back.
void ExpectWholeOrAbsent(const StoreContents& store, const std::vector<TestInvoice>& sent,
                         const std::map<QString, QByteArray>& completions, const std::string& when) {
  for (const TestInvoice& invoice : sent) {
    const std::string number = invoice.number.toStdString();
    const auto found = store.invoices.find(invoice.number);
    const bool confirmed = completions.count(invoice.number) > 0;
    if (found == store.invoices.end() || found->second.headers == 0) {
      if (found != store.invoices.end()) {
        EXPECT_EQ(found->second.lines, 0) << when << ": lines without header " << number;
        EXPECT_EQ(found->second.costRows, 0) << when << ": cost rows without header " << number;
        EXPECT_EQ(found->second.cardRows, 0) << when << ": AR card rows without header " << number;
      }
      EXPECT_FALSE(confirmed) << when << ": confirmed " << number << " is absent";
      continue;
    }
    const LoggedInvoice& l = found->second;
    EXPECT_EQ(l.headers, 1) << when << ": " << number;
    EXPECT_EQ(l.lines, kLines) << when << ": " << number;
    EXPECT_EQ(l.lineRange, kLines) << when << ": " << number;
    EXPECT_TRUE(l.linesInRange) << when << ": " << number;
    EXPECT_EQ(l.costRows, kLines) << when << ": " << number;
    EXPECT_EQ(l.cardRows, 1) << when << ": " << number;
    if (confirmed) {
      EXPECT_EQ(l.confirmNumber, ConfirmNumberOf(completions.at(invoice.number))) << when << ": " << number;
    }
  }
  for (const auto& [number, l] : store.invoices) {
    const bool known =
        std::any_of(sent.begin(), sent.end(), [&](const TestInvoice& i) { return i.number == number; });
    EXPECT_TRUE(known) << when << ": rows of an invoice never sent: " << number.toStdString();
  }
  EXPECT_EQ(store.repeatedLineNumbers, 0) << when;
  for (std::size_t i = 0; i < store.confirmNumbers.size(); ++i) {
    EXPECT_EQ(store.confirmNumbers[i], static_cast<int>(i) + 1) << when << ": logged confirmation numbers";
  }
}

TEST(IntakeCrashTest, AKilledServerLeavesEveryInvoiceWholeOrAbsent) {
  test::TempProgramFolder folder;
  ASSERT_TRUE(folder.valid());
  const double day = text::DayNumber(QDate(2024, 3, 5));  // the clock's: inside the cost records' 240 days
  std::vector<TestInvoice> sent;
  std::vector<std::vector<TestInvoice>> byClient(kClients);
  for (int c = 0; c < kClients; ++c) {
    for (int i = 0; i < kPerClient; ++i) {
      TestInvoice invoice = InvoiceWithLines(QStringLiteral("C%1/INV/%2").arg(c).arg(i), kLines);
      invoice.date = day;
      sent.push_back(invoice);
      byClient[c].push_back(invoice);
    }
  }
  const QString journal = HistoryJournal(folder.path());
  std::map<QString, QByteArray> confirmed;
  std::vector<QString> faults;
  // Every client sends the invoices of its own list that pass the filter, in order.
  const auto startPosters = [&](const std::function<bool(const TestInvoice&)>& wanted) {
    Posters posters;
    for (const auto& invoices : byClient) {
      std::deque<TestInvoice> queue;
      std::copy_if(invoices.begin(), invoices.end(), std::back_inserter(queue), wanted);
      posters.push_back(std::make_unique<Poster>(std::move(queue)));
    }
    return posters;
  };
  const auto collectFaults = [&](const Posters& posters) {
    for (const auto& p : posters) faults.insert(faults.end(), p->faults().begin(), p->faults().end());
  };

  // Killed inside a posting once a few more invoices are confirmed; killed again after the next start
  // when the kill came too late to cut a posting short. Each start sends what is not confirmed yet.
  int kills = 0;
  int cutPostings = 0;
  while (kills < kMaxKills && cutPostings == 0) {
    ServerProcess server(folder.path(), /*install=*/kills == 0);
    ASSERT_TRUE(server.waitServing()) << server.log().toStdString();
    Posters posters = startPosters([&](const TestInvoice& i) { return confirmed.count(i.number) == 0; });
    const std::size_t before = confirmed.size();
    const auto armed = [&] { return confirmed.size() >= before + kConfirmedBeforeKill; };
    const bool killed = Drive(posters, confirmed, server, armed, journal);
    collectFaults(posters);
    ASSERT_TRUE(killed) << "the clients finished before a posting to kill; confirmed " << confirmed.size()
                        << "\n"
                        << server.log().toStdString();
    ++kills;
    if (FileSize(journal) > 0) ++cutPostings;  // the journal kept what the kill cut short

    QTemporaryDir copy;
    ASSERT_TRUE(CopyFolder(folder.path(), copy.path()));
    ExpectWholeOrAbsent(ReadStore(copy.path()), sent, confirmed, "after kill " + std::to_string(kills));
  }
  EXPECT_GE(cutPostings, 1) << "no kill in " << kills << " came inside a posting";

  // Everything sent again: the posted invoices are answered with their numbers, the others posted.
  std::map<QString, QByteArray> last;
  {
    ServerProcess server(folder.path(), /*install=*/false);
    ASSERT_TRUE(server.waitServing()) << server.log().toStdString();
    Posters posters = startPosters([](const TestInvoice&) { return true; });
    const auto never = [] { return false; };
    EXPECT_FALSE(Drive(posters, last, server, never, journal));
    collectFaults(posters);
    EXPECT_EQ(server.stop(), 0) << server.log().toStdString();
  }
  EXPECT_EQ(last.size(), sent.size());
  for (const auto& [number, reply] : confirmed) EXPECT_EQ(last[number], reply) << number.toStdString();
  const StoreContents store = ReadStore(folder.path());
  ExpectWholeOrAbsent(store, sent, last, "after the last start");
  EXPECT_EQ(store.invoices.size(), sent.size());
  EXPECT_TRUE(faults.empty()) << faults.front().toStdString() << " (" << faults.size() << " in all)";
}

}  // namespace
}  // namespace si::invoice::testing
