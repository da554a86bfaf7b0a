/*
 * Runs the built server as a child process, drives posting clients against its transaction socket,
 * and reads back the program folder it leaves behind. ServerProcess wraps a QProcess whose merged
 * output collects in log_, and pauses or kills it by signal. Poster takes an invoice through its
 * request, header, one step per line and end, sending each step only after the reply to the
 * previous one matched. Drive pumps events, feeds arrived replies to the clients and decides when
 * the server is stopped or killed. ReadStore opens the files through FolderFiles and tallies rows
 * per invoice, which ExpectWholeOrAbsent and ExpectNumbersFromOne then check.
 */
#include "crash_harness.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <set>

#include <signal.h>
#include <unistd.h>

#include "ar/ar_tables.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "invoice/item_cost_records.h"
#include "invoice/period_log_posting.h"
#include "platform/file_names.h"
#include "support/event_pump.h"
#include "support/server_ports.h"
#include "support/server_process.h"

namespace si::invoice::testing {

using namespace std::chrono_literals;

namespace {

// Whether the server's listening ports under this offset are free.

}  // namespace

// A port offset of this test's own: above the end-to-end tests' (1000 to 9990, their ports reach 31758),
// with every port of the server (21701 to 21768 plus it) below the ephemeral range (32768 and up), where
// other tests' client sockets could hold it. From this process's id on, the first whose ports are free.
int PortOffset() {
  // The static local runs the search once, so every ServerProcess and CrashClient of this process
  // uses the same offset.
  static const int offset = test::FreeServerPortOffset(10160, 84);  // the last, 10990, puts 21768 at 32758
  return offset;
}

ServerProcess::ServerProcess(const QString& folder, bool install, const char* clock) {
  // Merged channels put the server's stderr into the same log as its stdout.
  process_.setProcessChannelMode(QProcess::MergedChannels);
  // The log grows only while Qt events are processed, so waitServing and the other waits must pump
  // events rather than block.
  QObject::connect(&process_, &QProcess::readyRead,
                   [this] { log_ += QString::fromUtf8(process_.readAll()); });
  // The password argument is passed only on install; later starts get an empty QString for it.
  const QStringList args =
      test::HeadlessServerArguments(folder, QLatin1String(kSiteCode), QStringLiteral("CRASH"), PortOffset(),
                                    QLatin1String(clock), install ? QLatin1String(kPassword) : QString());
  process_.start(QStringLiteral(SI_SERVER_PATH), args);
}

bool ServerProcess::waitServing() {
  const QString serving = QStringLiteral("start-up completed");
  // Stops waiting early when the process has ended, so a server that exits during start-up gives
  // false rather than hanging for the full 180 s.
  test::PumpUntil([&] { return log_.contains(serving) || process_.state() == QProcess::NotRunning; }, 180s);
  return log_.contains(serving);
}

void ServerProcess::kill() {
  // Does nothing on a process that is not running, so the destructor after stop() or a second
  // kill() has no effect.
  if (process_.state() == QProcess::NotRunning) return;
  process_.kill();
  process_.waitForFinished(test::kArrivalBoundMs);
}

bool ServerProcess::pause() {
  const qint64 pid = process_.processId();
  // processId() is 0 when no process runs, which counts as a failure here.
  if (pid <= 0 || ::kill(static_cast<pid_t>(pid), SIGSTOP) != 0) return false;
  // The third field of /proc/<pid>/stat, after the command in parentheses, is the state: T once stopped
  // (a write or sync under way ends first).
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  QElapsedTimer timer;
  timer.start();
  // Reopens and rereads the file on each pass, because the stopped state appears only once the
  // process has actually halted.
  while (timer.elapsed() < test::kArrivalBoundMs) {
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    stat.close();
    // The last ')' is searched because the command in parentheses may itself contain one. In "1234
    // (si-server) T 1 ...", end+1 is the space and end+2 is the state byte 'T'.
    const qsizetype end = line.lastIndexOf(')');
    if (end >= 0 && line.mid(end + 2, 1) == "T") return true;
  }
  return false;
}

void ServerProcess::resume() {
  const qint64 pid = process_.processId();
  if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGCONT);
}

int ServerProcess::stop() {
  process_.terminate();
  // SIGTERM first; if the process has not ended within PumpUntil's default bound, it is killed and
  // reaped.
  if (!test::PumpUntil([&] { return process_.state() == QProcess::NotRunning; })) kill();
  return process_.exitCode();
}

CrashClient::CrashClient(int port) : client_(QByteArray(kVersionField), QByteArray(kPassword)) {
  // port is the server's base port, to which the test's offset is added, e.g. kTransactionPort
  // 21766 + 10160 = 31926. If the connection fails, connected_ stays false and busy() is false
  // from the start.
  connected_ = client_.connectTo(static_cast<quint16>(port + PortOffset()));
  if (!connected_) faults_.push_back(QStringLiteral("cannot connect"));
}

QByteArray CrashClient::takeReply() {
  // A zero wait returns only a frame that has already arrived, and an empty array when there is
  // none.
  return client_.nextReply(0ms).value_or(QByteArray());
}

Poster::Poster(std::deque<TestInvoice> invoices)
    : CrashClient(kTransactionPort), invoices_(std::move(invoices)) {
  // The first invoice's request goes out at construction, so the client is busy from then on.
  next();
}

bool Poster::awaitsPosting() const {
  return busy() && step_ == lastStep();
}

void Poster::onReply(Replies& completions) {
  // The reply is taken even when no invoice is under way, because Drive calls onReply while
  // hasReply() holds and would otherwise loop forever on the same frame.
  const QByteArray reply = takeReply();
  if (step_ < 0) return;
  if (step_ == lastStep()) {
    // A completion must carry "C/SI/" and seven digits; anything else is recorded as a fault, and
    // the next invoice is started either way.
    static const QRegularExpression completed(QStringLiteral("^@@SendingAllInvoice-Completed@@C/SI/\\d{7}$"));
    if (completed.match(QString::fromLatin1(reply)).hasMatch()) {
      completions[current_.number] = reply;
    } else {
      faults_.push_back(current_.number + QStringLiteral(" end: ") + QString::fromLatin1(reply));
    }
    next();
    return;
  }
  // A wrong reply to an intermediate step gives up the rest of this invoice and moves on to the
  // next.
  if (reply != expectedReply()) {
    faults_.push_back(current_.number + QStringLiteral(" step %1: ").arg(step_) + QString::fromLatin1(reply));
    next();
    return;
  }
  ++step_;
  send();
}

QByteArray Poster::expectedReply() const {
  if (step_ == 0) return QByteArrayLiteral("@@SI-ReadyToAccept@@");
  if (step_ == 1) return QByteArrayLiteral("@@SendingInvoiceHeader-Accepted@@");
  return QByteArrayLiteral("@@SendingInvoiceDetail-Accepted@@") + QByteArray::number(step_ - 1);
}

void Poster::next() {
  // step_ -1 means idle: sending() and busy() turn false once the queue is empty or after
  // stopSending().
  step_ = -1;
  if (invoices_.empty() || stopped_) return;
  current_ = invoices_.front();
  invoices_.pop_front();
  step_ = 0;
  send();
}

void Poster::send() {
  // After stopSending() the step still advances in onReply, but nothing more goes on the wire.
  if (stopped_) return;
  if (step_ == 0) {
    client_.send(RequestCommand());
  } else if (step_ == 1) {
    client_.send(HeaderCommand(current_));
  } else if (step_ < lastStep()) {
    client_.send(LineCommand(current_, step_ - 2));
  } else {
    client_.send(EndCommand());
  }
}

bool Drive(CrashClients& clients, CrashClient::Replies& replies, ServerProcess& server,
           const std::function<bool()>& armed, const std::function<bool()>& reached,
           const std::function<bool()>& whileStopped) {
  const auto busyCount = [&] {
    // The number of clients still posting over a live connection; a client whose socket the server
    // closed no longer counts.
    return std::count_if(clients.begin(), clients.end(), [](const auto& c) { return c->busy(); });
  };
  const auto takeReplies = [&] {
    for (auto& c : clients)
      while (c->hasReply()) c->onReply(replies);
  };
  // Many postings on a sanitizer build of the server: a loaded machine takes minutes.
  const std::chrono::milliseconds bound = 3 * test::kArrivalBound;
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < bound.count()) {
    const auto busy = busyCount();
    // Every client finished before reached() held, so no kill happened.
    if (busy == 0) return false;
    if (armed()) {
      if (reached()) {
        if (whileStopped) {
          if (!server.pause()) {
            ADD_FAILURE() << "the server did not stop";
            return false;
          }
          // Reads whatever the sockets received before the stop, so that replies which had already
          // arrived are counted as taken.
          QCoreApplication::processEvents();
          takeReplies();
          if (whileStopped()) {
            // whileStopped() chose to go on; the loop looks at reached() again on the next events.
            server.resume();
            continue;
          }
        }
        server.kill();
        // Clients stop sending so that replies taken after the kill do not produce requests to a
        // dead server; the pump then waits until each sees its socket closed.
        for (auto& c : clients) c->stopSending();
        test::PumpUntil([&] { return busyCount() == 0; });
        takeReplies();
        return true;
      }
      QCoreApplication::processEvents();  // no waiting: reached() is looked at after every event
    } else {
      // Before arming it waits up to 1 s for a client to finish or a reply to arrive, instead of
      // spinning.
      test::PumpUntil(
          [&] {
            return busyCount() < busy ||
                   std::any_of(clients.begin(), clients.end(), [](const auto& c) { return c->hasReply(); });
          },
          1s);
    }
    takeReplies();
  }
  ADD_FAILURE() << "the clients did not finish within " << bound.count() / 1000 << " s";
  return false;
}

void CollectFaults(const CrashClients& clients, std::vector<QString>& faults) {
  // Faults are appended in client order, each client's in the order they arose.
  for (const auto& c : clients) faults.insert(faults.end(), c->faults().begin(), c->faults().end());
}

std::uintmax_t FileSize(const QString& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(QFile::encodeName(path).toStdString(), error);
  // Any error, including a missing file, gives 0, so an absent journal reads as empty.
  return error ? 0 : size;
}

QString DataFilePath(const QString& folder, const database::DataFile& file) {
  return platform::ResolveUnder(
      folder, file.folder + QLatin1Char('/') + file.stem + QLatin1Char('.') + QLatin1String(kSiteCode));
}

QString HistoryJournal(const QString& folder) {
  return DataFilePath(folder, database::FileOpeners::SvTrnSI(QLatin1String(kYear))) +
         QStringLiteral("-journal");
}

bool CopyFolder(const QString& from, const QString& to) {
  QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString source = files.next();
    const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
    // QFile::copy does not overwrite, so `to` must not already hold these files; the first failure
    // returns false and leaves a partial copy.
    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target)) return false;
  }
  return true;
}

int ConfirmNumberOf(const QByteArray& reply) {
  // The seven bytes after "C/SI/" are converted; "...@@C/SI/0000012" gives 12, and bytes that are
  // not a number give 0.
  return reply.mid(reply.indexOf("C/SI/") + 5, 7).toInt();
}

FolderFiles::FolderFiles(const QString& folder, const char* year)
    : library_(folder, QLatin1String(kSiteCode), database::MakeFormatProbe(engine_)),
      passwords_(
          database::PasswordState::FromPieces(platform::PasswordPieces::Build(), QLatin1String(kPassword))) {
  // engine_ is declared before library_, so the format probe gets a constructed engine; protocol_
  // is built only after Initialize().
  library_.Initialize();
  protocol_.emplace(engine_, library_, prompter_, passwords_, folder, library_.SiteCode());
  summary_ = open(database::FileOpeners::SvrSumSI());
  history_ = open(database::FileOpeners::SvTrnSI(QLatin1String(year)));
  // A missing file leaves historyTables_ empty, so ok() is false.
  if (!history_) return;
  auto names = history_->tableNames();
  if (!names.ok()) {
    ADD_FAILURE() << names.error().description.toStdString();
    return;
  }
  historyTables_ = *names;
}

std::optional<dao::Database> FolderFiles::open(const database::DataFile& file) {
  database::OpenOptions existing;
  // A missing file is reported as a failure instead of being created empty.
  existing.createIfMissing = false;
  auto opened = protocol_->Open(file, existing);
  if (!opened.ok()) {
    ADD_FAILURE() << file.stem.toStdString()
                  << " does not open: " << opened.error().description.toStdString();
    return std::nullopt;
  }
  return *opened;
}

StoreContents ReadStore(const QString& folder) {
  StoreContents store;
  FolderFiles files(folder);
  // When the files do not open, an empty store is returned and the test failure has already been
  // recorded.
  if (!files.ok()) return store;
  const QString site = files.site();
  dao::Database& history = files.history();
  dao::Database& summary = files.summary();
  const QStringList& names = files.historyTables();
  const QString headerPrefix = QStringLiteral("InvoiceHeaderLogFilePeriod");
  const QStringList headerLogs = names.filter(QRegularExpression(
      QStringLiteral("^%1\\d{8}%2$").arg(headerPrefix, site), QRegularExpression::CaseInsensitiveOption));
  // With the clock fixed to one day, exactly one header log is expected; none or several fail the
  // read.
  if (headerLogs.size() != 1) {
    ADD_FAILURE() << "header logs of the week: " << headerLogs.join(QLatin1Char(' ')).toStdString();
    return store;
  }
  // The eight digits after the prefix select the header and detail tables of that period.
  const PeriodLogTables tables = PeriodLogTablesFor(headerLogs.front().mid(headerPrefix.size(), 8), site);

  std::map<QString, std::pair<double, double>> ranges;
  auto headers = history.openRecordset(dao::Query(tables.header), dao::RecordsetType::Snapshot);
  EXPECT_TRUE(headers.ok()) << tables.header.toStdString();
  for (; headers.ok() && !headers->eof(); (void)headers->moveNext()) {
    const QString number = headers->value(QStringLiteral("NumberInvoice"))->toTextOr(QString());
    // A row with no invoice number is counted under the empty key, which ExpectWholeOrAbsent then
    // reports as never sent.
    LoggedInvoice& invoice = store.invoices[number];
    ++invoice.headers;
    invoice.confirmNumber =
        static_cast<int>(headers->value(QStringLiteral("ServerConfirmNumber"))->toDoubleOr(0));
    store.confirmNumbers.push_back(invoice.confirmNumber);
    const double start = headers->value(QStringLiteral("DetailRecNoStart"))->toDoubleOr(0);
    const double end = headers->value(QStringLiteral("DetailRecNoEnd"))->toDoubleOr(0);
    ranges[number] = {start, end};
    // Start 11 and end 15 give 5; a header repeated for the same number keeps the last row's range
    // and confirm number.
    invoice.lineRange = static_cast<int>(end - start) + 1;
  }
  std::sort(store.confirmNumbers.begin(), store.confirmNumbers.end());
  // Line numbers must be unique across the whole detail log, not only within one invoice.
  std::set<double> lineNumbers;
  // Headers are read first so that ranges is complete when the lines are checked against it.
  auto lines = history.openRecordset(dao::Query(tables.detail), dao::RecordsetType::Snapshot);
  EXPECT_TRUE(lines.ok()) << tables.detail.toStdString();
  for (; lines.ok() && !lines->eof(); (void)lines->moveNext()) {
    const QString number = lines->value(QStringLiteral("InvoiceNumber"))->toTextOr(QString());
    LoggedInvoice& invoice = store.invoices[number];
    ++invoice.lines;
    const double noUrut = lines->value(QStringLiteral("NoUrut"))->toDoubleOr(0);
    if (!lineNumbers.insert(noUrut).second) ++store.repeatedLineNumbers;
    const auto range = ranges.find(number);
    // A line whose invoice has no header row also marks the invoice as out of range.
    if (range == ranges.end() || noUrut < range->second.first || noUrut > range->second.second) {
      invoice.linesInRange = false;
    }
  }

  auto costs = summary.openRecordset(dao::Query(ItemHPPTable(site)), dao::RecordsetType::Snapshot);
  EXPECT_TRUE(costs.ok()) << ItemHPPTable(site).toStdString();
  for (; costs.ok() && !costs->eof(); (void)costs->moveNext()) {
    // One cost row per invoice line is expected.
    ++store.invoices[costs->value(QStringLiteral("InvoiceNumber"))->toTextOr(QString())].costRows;
  }
  // The card's invoice rows (its payment and credit note entries have TypeOfTRN 13 and 12); the
  // archive's (SalesAmount above 0), where a settled invoice goes with its entries.
  const QString cardTable = ar::ARCardTableName(site);
  auto card = summary.openRecordset(dao::Query(cardTable), dao::RecordsetType::Snapshot);
  EXPECT_TRUE(card.ok()) << cardTable.toStdString();
  for (; card.ok() && !card->eof(); (void)card->moveNext()) {
    const int type = static_cast<int>(card->value(QStringLiteral("TypeOfTRN"))->toDoubleOr(0));
    if (type == 12 || type == 13) continue;
    ++store.invoices[card->value(QStringLiteral("NumberTRN"))->toTextOr(QString())].arRows;
  }
  const QString archiveTable = ar::ARCardArchiveTableName(cardTable, QLatin1String(kYear));
  // The archive table is read only when the history file has it.
  if (names.contains(archiveTable, Qt::CaseInsensitive)) {
    auto archive = history.openRecordset(dao::Query(archiveTable), dao::RecordsetType::Snapshot);
    EXPECT_TRUE(archive.ok()) << archiveTable.toStdString();
    for (; archive.ok() && !archive->eof(); (void)archive->moveNext()) {
      if (archive->value(QStringLiteral("SalesAmount"))->toDoubleOr(0) <= 0) continue;
      ++store.invoices[archive->value(QStringLiteral("NumberInv"))->toTextOr(QString())].arRows;
    }
  }
  return store;
}

void ExpectWholeOrAbsent(const StoreContents& store, const std::vector<TestInvoice>& sent,
                         const CrashClient::Replies& completions, const std::string& when) {
  for (const TestInvoice& invoice : sent) {
    const std::string number = invoice.number.toStdString();
    const auto found = store.invoices.find(invoice.number);
    const bool confirmed = completions.count(invoice.number) > 0;
    // An invoice counts as absent when it has no header; any line, cost or AR rows left without
    // one are failures.
    if (found == store.invoices.end() || found->second.headers == 0) {
      if (found != store.invoices.end()) {
        EXPECT_EQ(found->second.lines, 0) << when << ": lines without header " << number;
        EXPECT_EQ(found->second.costRows, 0) << when << ": cost rows without header " << number;
        EXPECT_EQ(found->second.arRows, 0) << when << ": AR card rows without header " << number;
      }
      EXPECT_FALSE(confirmed) << when << ": confirmed " << number << " is absent";
      continue;
    }
    const int lineCount = static_cast<int>(invoice.lines.size());
    const LoggedInvoice& l = found->second;
    EXPECT_EQ(l.headers, 1) << when << ": " << number;
    EXPECT_EQ(l.lines, lineCount) << when << ": " << number;
    // The header's range must span exactly the lines sent, e.g. 5 lines and a range of 11 to 15.
    EXPECT_EQ(l.lineRange, lineCount) << when << ": " << number;
    EXPECT_TRUE(l.linesInRange) << when << ": " << number;
    EXPECT_EQ(l.costRows, lineCount) << when << ": " << number;
    EXPECT_EQ(l.arRows, 1) << when << ": " << number;
    if (confirmed) {
      // The logged number must equal the one the completion reply carried.
      EXPECT_EQ(l.confirmNumber, ConfirmNumberOf(completions.at(invoice.number))) << when << ": " << number;
    }
  }
  // Every invoice in the store, including the empty key, must be one that was sent.
  for (const auto& [number, l] : store.invoices) {
    const bool known =
        std::any_of(sent.begin(), sent.end(), [&](const TestInvoice& i) { return i.number == number; });
    EXPECT_TRUE(known) << when << ": rows of an invoice never sent: " << number.toStdString();
  }
  EXPECT_EQ(store.repeatedLineNumbers, 0) << when;
}

void ExpectNumbersFromOne(const std::vector<int>& sorted, const std::string& when) {
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // {1, 2, 3} passes; {1, 3} fails at the second entry; an empty vector passes.
    EXPECT_EQ(sorted[i], static_cast<int>(i) + 1) << when << ": confirmation numbers";
  }
}

}  // namespace si::invoice::testing
