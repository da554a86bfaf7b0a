// End to end: several clients post invoices, pay and clear invoices over the transaction socket and
// send credit notes over the invoice socket at once, so their postings commit in groups; the built
// si-server is stopped, and at last killed with SIGKILL, inside a group's commit, and started again on
// the same folder. The points are steps of a commit over the summary and the history file as the file
// system shows them (no hook in the server): the history file being written, the summary file being
// written while the super-journal stands, the super-journal gone (the commit point passed, the journals
// not yet reset); and while several clients wait for their postings.
// At every point each posting is whole or absent: an invoice in its logs, cost records and AR row; a
// payment, clearance or credit note in its card entry, its invoice row's amount and its log row; the
// outlet's summary holds the sums of what is there. Each posting whose reply arrived is present under
// the reply's number, and the numbers of all of them run from 1 without gap or repeat.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <set>

#include <sys/inotify.h>
#include <unistd.h>

#include "ar/ar_tables.h"
#include "crash_harness.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "support/temp_program_folder.h"
#include "text/day_serial.h"

namespace si::invoice::testing {
namespace {

constexpr int kTargets = 30;          // invoices posted first, then paid, cleared and credited
constexpr double kTargetValue = 110;  // tax included
constexpr int kNewPerPoster = 15;     // invoices posted beside the bookings
constexpr int kNewLines = 5;
constexpr int kPostedBeforeLook = 2;  // replies between two points the server is stopped at
constexpr int kMaxKills = 3;

QString Field(const QString& text) {
  return text.leftJustified(20, QLatin1Char(' '), true);
}

QByteArray Record(int length, std::initializer_list<std::pair<int, QString>> fields) {
  QString record(length, QLatin1Char(' '));
  for (const auto& [position, text] : fields) record.replace(position - 1, 20, Field(text));
  return record.toLatin1();
}

// Each request carries its id where its log row and its card entry keep it.
QByteArray PaymentRequest(const QString& id, const QString& invoice, int confirmNumber, double day,
                          double amount) {
  return "@@SendingARPayment@@xxxxx" + Record(480, {{1, id},
                                                    {21, QString::number(day)},
                                                    {61, id},
                                                    {201, QStringLiteral("OUT1")},
                                                    {241, invoice},
                                                    {301, QString::number(amount)},
                                                    {321, QString::number(confirmNumber)},
                                                    {441, QString::number(day)},
                                                    {461, QStringLiteral("G1")}});
}

QByteArray ClearanceRequest(const QString& id, const QString& invoice, int confirmNumber, double day,
                            double amount) {
  return "@@SendingGiroToClearanceAR@@" + Record(340, {{1, invoice},
                                                       {21, QString::number(day)},
                                                       {41, QString::number(amount)},
                                                       {61, QStringLiteral("G1")},
                                                       {81, QStringLiteral("OUT1")},
                                                       {101, QString::number(confirmNumber)},
                                                       {121, id},
                                                       {161, id},
                                                       {281, QStringLiteral("110")},
                                                       {321, QStringLiteral("1")}});
}

QByteArray CreditNoteRequest(const QString& id, const QString& invoice, int confirmNumber, double day,
                             double amount) {
  return "@@SendCNToPayInvoiceNumber@@" + Record(1560, {{1, QString::number(day)},
                                                        {21, id},
                                                        {41, QStringLiteral("OUT1")},
                                                        {61, QStringLiteral("RETAIL")},
                                                        {101, QStringLiteral("S01")},
                                                        {121, invoice},
                                                        {281, QString::number(confirmNumber)},
                                                        {301, QString::number(amount)},
                                                        {401, QStringLiteral("DOCCN")},
                                                        {1521, QStringLiteral("G1")}});
}

// A payment, clearance or credit note.
struct Booking {
  QString id;  // its log row's key and its card entry's reference
  QByteArray command;
};

// Sends its bookings one after the other, each on the previous reply.
class Booker : public CrashClient {
 public:
  Booker(int port, QByteArray accepted, std::deque<Booking> bookings)
      : CrashClient(port), accepted_(std::move(accepted)), bookings_(std::move(bookings)) {
    next();
  }
  bool awaitsPosting() const override { return busy(); }
  void onReply(Replies& accepted) override {
    const QByteArray reply = takeReply();
    if (!sending_) return;
    if (reply.startsWith(accepted_)) {
      accepted[current_.id] = reply;
    } else {
      faults_.push_back(current_.id + QStringLiteral(": ") + QString::fromLatin1(reply));
    }
    next();
  }

 private:
  bool sending() const override { return sending_; }
  void next() {
    sending_ = false;
    if (bookings_.empty() || stopped_) return;
    current_ = bookings_.front();
    bookings_.pop_front();
    sending_ = true;
    client_.send(current_.command);
  }

  QByteArray accepted_;
  std::deque<Booking> bookings_;
  Booking current_;
  bool sending_ = false;
};

// The steps of a commit over the summary and the history file as the file system shows them: the
// super-journal (the summary file's name and "-mj") appears, the two files are written, it goes (the
// commit point). Only such a commit makes a super-journal, and the server runs one at a time. Reads the
// folder's events without waiting.
class CommitWatch {
 public:
  enum class Point { SummaryWritten, HistoryWritten, CommitPointPassed };

  CommitWatch(const QString& folder, Point point) : point_(point) {
    const QFileInfo summary(DataFilePath(folder, database::FileOpeners::SvrSumSI()));
    summary_ = summary.fileName();
    history_ =
        QFileInfo(DataFilePath(folder, database::FileOpeners::SvTrnSI(QLatin1String(kYear)))).fileName();
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const QByteArray dir = QFile::encodeName(summary.path());
    if (fd_ < 0 || ::inotify_add_watch(fd_, dir.constData(), IN_CREATE | IN_DELETE | IN_MODIFY) < 0) {
      ADD_FAILURE() << "cannot watch " << dir.toStdString();
    }
  }
  ~CommitWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  CommitWatch(const CommitWatch&) = delete;
  CommitWatch& operator=(const CommitWatch&) = delete;

  bool reached() {
    alignas(inotify_event) char buffer[16 * 1024];
    while (!reached_) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (const char* p = buffer; p < buffer + n && !reached_;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        p += sizeof(inotify_event) + event->len;
        if (event->len == 0) continue;
        see(QFile::decodeName(event->name), event->mask);
      }
    }
    return reached_;
  }

 private:
  void see(const QString& name, std::uint32_t mask) {
    if (name.startsWith(summary_ + QStringLiteral("-mj"), Qt::CaseInsensitive)) {
      if (mask & IN_CREATE) inCommit_ = true;
      if (mask & IN_DELETE) {
        reached_ = inCommit_ && point_ == Point::CommitPointPassed;
        inCommit_ = false;
      }
      return;
    }
    if (!(mask & IN_MODIFY)) return;
    // The summary file is also written by the intake's steps, each a transaction of its own; the
    // history file only by the postings.
    if (point_ == Point::SummaryWritten)
      reached_ = inCommit_ && name.compare(summary_, Qt::CaseInsensitive) == 0;
    if (point_ == Point::HistoryWritten) reached_ = name.compare(history_, Qt::CaseInsensitive) == 0;
  }

  Point point_;
  QString summary_;
  QString history_;
  int fd_ = -1;
  bool inCommit_ = false;
  bool reached_ = false;
};

// Whether a super-journal stands beside the summary file: the server was stopped or killed inside a
// commit before its commit point, and the next open rolls both files back.
bool SuperJournalLeft(const QString& folder) {
  const QFileInfo summary(DataFilePath(folder, database::FileOpeners::SvrSumSI()));
  return !QDir(summary.path())
              .entryList({summary.fileName() + QStringLiteral("-mj*")}, QDir::Files)
              .isEmpty();
}

// What the card, the year's archive and the week's payment log hold of one invoice.
struct BookedInvoice {
  int cardRows = 0;  // the invoice row and its entries
  int archiveInvoiceRows = 0;
  double rowPaid = 0;  // on the card's invoice row
  double rowCredited = 0;
  double entriesPaid = 0;  // payment and clearance entries, on the card or in the archive
  double entriesCredited = 0;
  double logged = 0;
};

struct OutletSummary {
  int rows = 0;
  double invoices = 0, sales = 0, tax = 0, paid = 0, credited = 0;
};

struct MoneyStore {
  std::map<QString, BookedInvoice> invoices;
  std::map<QString, int> entries;      // card and archive entries by reference
  std::map<QString, int> logRows;      // log rows by request id
  std::map<QString, int> logNumberOf;  // request id -> the number of its log row
  std::vector<int> confirmNumbers;     // of the payment log
  OutletSummary summary;               // the outlet's row of the AR summary
  OutletSummary rows;                  // the same sums over the card and the archive
};

MoneyStore ReadMoney(const QString& folder) {
  MoneyStore store;
  FolderFiles files(folder);
  if (!files.ok()) return store;
  const QString site = files.site();
  dao::Database& history = files.history();
  dao::Database& summary = files.summary();
  const QStringList& names = files.historyTables();
  const auto number = [](const dao::Recordset& rs, const char* column) {
    return rs.value(QString::fromLatin1(column))->toDoubleOr(0);
  };
  const auto text = [](const dao::Recordset& rs, const char* column) {
    return rs.value(QString::fromLatin1(column))->toTextOr(QString());
  };
  const QString cardTable = ar::ARCardTableName(site);
  auto card = summary.openRecordset(dao::Query(cardTable), dao::RecordsetType::Snapshot);
  EXPECT_TRUE(card.ok());
  for (; card.ok() && !card->eof(); (void)card->moveNext()) {
    BookedInvoice& invoice = store.invoices[text(*card, "NumberTRN")];
    ++invoice.cardRows;
    const int type = static_cast<int>(number(*card, "TypeOfTRN"));
    if (type == 12 || type == 13) {
      ++store.entries[text(*card, "ReferenceNumber")];
      invoice.entriesPaid += number(*card, "PaymentAmount");
      invoice.entriesCredited += number(*card, "CreditNoteAmount");
      store.rows.paid += number(*card, "PaymentAmount");
      store.rows.credited += number(*card, "CreditNoteAmount");
      continue;
    }
    invoice.rowPaid += number(*card, "PaymentAmount");
    invoice.rowCredited += number(*card, "CreditNoteAmount");
    ++store.rows.invoices;
    store.rows.sales += number(*card, "SalesAmount");
    store.rows.tax += number(*card, "TaxAmount");
  }
  const QString archiveTable = ar::ARCardArchiveTableName(cardTable, QLatin1String(kYear));
  if (names.contains(archiveTable, Qt::CaseInsensitive)) {
    auto archive = history.openRecordset(dao::Query(archiveTable), dao::RecordsetType::Snapshot);
    EXPECT_TRUE(archive.ok());
    for (; archive.ok() && !archive->eof(); (void)archive->moveNext()) {
      BookedInvoice& invoice = store.invoices[text(*archive, "NumberInv")];
      if (number(*archive, "SalesAmount") > 0) {
        ++invoice.archiveInvoiceRows;
        store.rows.sales += number(*archive, "SalesAmount");
        store.rows.tax += number(*archive, "TaxAmount");
        continue;
      }
      ++store.entries[text(*archive, "ReferenceNumber")];
      invoice.entriesPaid += number(*archive, "PaymentAmount");
      invoice.entriesCredited += number(*archive, "CreditNoteAmount");
      store.rows.paid += number(*archive, "PaymentAmount");
      store.rows.credited += number(*archive, "CreditNoteAmount");
    }
  }
  for (const QString& table : names) {
    if (!table.startsWith(QStringLiteral("ARServerLogPayment"), Qt::CaseInsensitive)) continue;
    auto rows = history.openRecordset(dao::Query(table), dao::RecordsetType::Snapshot);
    EXPECT_TRUE(rows.ok());
    for (; rows.ok() && !rows->eof(); (void)rows->moveNext()) {
      const QString logNumber = text(*rows, "SIConfirmNumber");
      const int n = logNumber.mid(logNumber.lastIndexOf(QLatin1Char('/')) + 1).toInt();
      store.confirmNumbers.push_back(n);
      // a payment's or credit note's row is keyed by its transaction number, a clearance's by its
      // reference
      const QString transaction = text(*rows, "TransactionNumber");
      const bool byTransaction =
          transaction.startsWith(QLatin1Char('M')) || transaction.startsWith(QLatin1Char('N'));
      const QString id = byTransaction ? transaction : text(*rows, "ReferenceNumber");
      ++store.logRows[id];
      store.logNumberOf[id] = n;
      store.invoices[text(*rows, "PayToInvoiceNumber")].logged += number(*rows, "PaymentAmount");
    }
  }
  auto outlets =
      summary.openRecordset(dao::Query(ar::ARSummaryTableName(site)), dao::RecordsetType::Snapshot);
  for (; outlets.ok() && !outlets->eof(); (void)outlets->moveNext()) {
    ++store.summary.rows;
    store.summary.invoices += number(*outlets, "NumberOfInvoice");
    store.summary.sales += number(*outlets, "SalesAmount");
    store.summary.tax += number(*outlets, "TaxAmount");
    store.summary.paid += number(*outlets, "PaymentAmount");
    store.summary.credited += number(*outlets, "CreditNoteAmount");
  }
  return store;
}

// Each booking whole or absent: its log row, its card entry (or, settled, archive entry) and its amount
// on the invoice row and the outlet's summary go together; each accepted one is logged under the
// number its reply carried; no rows of a booking never sent. An invoice is on the card or, settled,
// in the archive, never both.
void ExpectBookingsWhole(const MoneyStore& store, const std::vector<Booking>& bookings,
                         const std::vector<QString>& targets, const CrashClient::Replies& replied,
                         const std::string& when) {
  std::set<QString> sent;
  for (const Booking& b : bookings) {
    sent.insert(b.id);
    const std::string id = b.id.toStdString();
    const auto logged = store.logRows.find(b.id);
    const int rows = logged == store.logRows.end() ? 0 : logged->second;
    EXPECT_LE(rows, 1) << when << ": logged twice " << id;
    const auto entries = store.entries.find(b.id);
    EXPECT_EQ(entries == store.entries.end() ? 0 : entries->second, rows) << when << ": entries of " << id;
    const auto reply = replied.find(b.id);
    if (reply == replied.end()) continue;
    ASSERT_EQ(rows, 1) << when << ": accepted " << id << " is not logged";
    EXPECT_EQ(store.logNumberOf.at(b.id), ConfirmNumberOf(reply->second)) << when << ": " << id;
  }
  for (const auto& [id, rows] : store.logRows)
    EXPECT_TRUE(sent.count(id)) << when << ": never sent " << id.toStdString();
  for (const auto& [id, rows] : store.entries)
    EXPECT_TRUE(sent.count(id)) << when << ": never sent " << id.toStdString();

  for (const QString& number : targets) {
    const std::string n = number.toStdString();
    const auto found = store.invoices.find(number);
    ASSERT_NE(found, store.invoices.end()) << when << ": " << n;
    const BookedInvoice& b = found->second;
    const double booked = b.entriesPaid + b.entriesCredited;
    EXPECT_DOUBLE_EQ(b.logged, booked) << when << ": " << n;
    if (b.archiveInvoiceRows > 0) {
      EXPECT_EQ(b.cardRows, 0) << when << ": on the card and in the archive " << n;
      EXPECT_EQ(b.archiveInvoiceRows, 1) << when << ": " << n;
      EXPECT_DOUBLE_EQ(booked, kTargetValue) << when << ": settled " << n;
    } else {
      EXPECT_DOUBLE_EQ(b.rowPaid, b.entriesPaid) << when << ": " << n;
      EXPECT_DOUBLE_EQ(b.rowCredited, b.entriesCredited) << when << ": " << n;
      EXPECT_LT(booked, kTargetValue) << when << ": " << n;
    }
  }
  // The outlet's summary row holds the sums of its rows on the card and in the archive.
  EXPECT_EQ(store.summary.rows, 1) << when;
  EXPECT_DOUBLE_EQ(store.summary.invoices, store.rows.invoices) << when << ": open invoices";
  EXPECT_DOUBLE_EQ(store.summary.sales, store.rows.sales) << when << ": sales";
  EXPECT_DOUBLE_EQ(store.summary.tax, store.rows.tax) << when << ": tax";
  EXPECT_DOUBLE_EQ(store.summary.paid, store.rows.paid) << when << ": paid";
  EXPECT_DOUBLE_EQ(store.summary.credited, store.rows.credited) << when << ": credited";
}

// What a check found posted: invoice numbers and booking ids.
using Found = std::set<QString>;

Found ExpectAllWholeOrAbsent(const QString& folder, const std::vector<TestInvoice>& sent,
                             const std::vector<Booking>& bookings, const std::vector<QString>& targets,
                             const CrashClient::Replies& replied, const std::string& when) {
  const StoreContents invoices = ReadStore(folder);
  ExpectWholeOrAbsent(invoices, sent, replied, when);
  const MoneyStore money = ReadMoney(folder);
  ExpectBookingsWhole(money, bookings, targets, replied, when);
  std::vector<int> numbers = invoices.confirmNumbers;
  numbers.insert(numbers.end(), money.confirmNumbers.begin(), money.confirmNumbers.end());
  std::sort(numbers.begin(), numbers.end());
  ExpectNumbersFromOne(numbers, when);
  Found found;
  for (const auto& [number, l] : invoices.invoices)
    if (l.headers > 0) found.insert(number);
  for (const auto& [id, rows] : money.logRows) found.insert(id);
  return found;
}

TEST(GroupCrashTest, AServerKilledWhileAGroupCommitsLeavesEveryPostingWholeOrAbsent) {
  test::TempProgramFolder folder;
  ASSERT_TRUE(folder.valid());
  const double day = text::DayNumber(QDate(2024, 3, 5));  // the clock's working date

  // The invoices to book against, posted first by two clients; then two clients post new invoices.
  std::vector<TestInvoice> sent;
  std::vector<QString> targets;
  std::vector<std::deque<TestInvoice>> targetsBy(2);
  std::vector<std::vector<TestInvoice>> newBy(2);
  for (int i = 0; i < kTargets; ++i) {
    TestInvoice invoice = InvoiceWithLines(QStringLiteral("T/INV/%1").arg(i), 1);
    invoice.date = day;
    invoice.totalNetValue = kTargetValue;
    invoice.totalTax = 10;
    sent.push_back(invoice);
    targets.push_back(invoice.number);
    targetsBy[i % 2].push_back(invoice);
  }
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < kNewPerPoster; ++i) {
      TestInvoice invoice = InvoiceWithLines(QStringLiteral("C%1/NEW/%2").arg(c).arg(i), kNewLines);
      invoice.date = day;
      invoice.totalNetValue = 55;
      invoice.totalTax = 5;
      sent.push_back(invoice);
      newBy[c].push_back(invoice);
    }
  }
  CrashClient::Replies replied;  // by invoice number and booking id
  std::vector<QString> faults;
  Found found;  // posted or booked, as a check at a stop or after a kill found it

  // Per target, by its number: paid 40 and 70; cleared 50 and 60; credited 40 and 70; credited 30 and
  // paid 80 (from the other client); left open. Whichever of the two comes second settles the invoice.
  struct Step {
    char kind;  // 'M' payment, 'G' giro clearance, 'N' credit note
    double amount;
    bool otherClient;
  };
  const std::pair<Step, Step> plan[] = {{{'M', 40, false}, {'M', 70, false}},
                                        {{'G', 50, false}, {'G', 60, false}},
                                        {{'N', 40, false}, {'N', 70, false}},
                                        {{'N', 30, false}, {'M', 80, true}}};
  std::vector<Booking> bookings;
  std::vector<std::deque<Booking>> payerPlans(2), notePlans(2);
  const auto planBookings = [&] {
    for (int i = 0; i < kTargets; ++i) {
      if (i % 5 == static_cast<int>(std::size(plan))) continue;
      const QString invoice = targets[i];
      const int confirmNumber = ConfirmNumberOf(replied.at(invoice));
      const auto& [first, second] = plan[i % 5];
      int k = 0;
      for (const Step& step : {first, second}) {
        const QString id = QStringLiteral("%1%2-%3").arg(QLatin1Char(step.kind)).arg(i).arg(k++);
        const auto request = step.kind == 'M'   ? &PaymentRequest
                             : step.kind == 'G' ? &ClearanceRequest
                                                : &CreditNoteRequest;
        const Booking booking{id, request(id, invoice, confirmNumber, day, step.amount)};
        bookings.push_back(booking);
        (step.kind == 'N' ? notePlans : payerPlans)[(i + (step.otherClient ? 1 : 0)) % 2].push_back(booking);
      }
    }
  };
  // Six clients, each with what is neither replied to nor found posted yet.
  const auto startClients = [&] {
    const auto open = [&](const QString& key) { return replied.count(key) == 0 && found.count(key) == 0; };
    CrashClients clients;
    for (int c = 0; c < 2; ++c) {
      std::deque<TestInvoice> invoices;
      std::copy_if(newBy[c].begin(), newBy[c].end(), std::back_inserter(invoices),
                   [&](const TestInvoice& i) { return open(i.number); });
      clients.push_back(std::make_unique<Poster>(std::move(invoices)));
      for (auto* plans : {&payerPlans, &notePlans}) {
        std::deque<Booking> queue;
        std::copy_if((*plans)[c].begin(), (*plans)[c].end(), std::back_inserter(queue),
                     [&](const Booking& b) { return open(b.id); });
        const bool notes = plans == &notePlans;
        clients.push_back(std::make_unique<Booker>(notes ? kInvoicePort : kTransactionPort,
                                                   notes
                                                       ? QByteArray("@@CNToPayInvoiceNumber-Accepted@@C/SI/")
                                                       : QByteArray("(ARPaymentTransactionAccepted)C/SI/"),
                                                   std::move(queue)));
      }
    }
    return clients;
  };
  const auto never = [] { return false; };

  // Where the server is stopped (nullopt: once three clients wait for postings). A stopped process has
  // written what it has written: its files are what a kill there would leave, and a copy of them taken
  // meanwhile is checked as the files after such a kill (the copy's journals name the super-journal
  // that still stands beside the originals). So one start looks at many points; at the last the server
  // is killed, and its next start rolls back by itself.
  using Point = CommitWatch::Point;
  int cutLooks = 0;  // points inside a commit before its commit point: a super-journal stood
  const auto checkCopy = [&](const std::string& when) {
    QTemporaryDir copy;
    ASSERT_TRUE(CopyFolder(folder.path(), copy.path()));
    const Found now = ExpectAllWholeOrAbsent(copy.path(), sent, bookings, targets, replied, when);
    found.insert(now.begin(), now.end());
  };
  const auto run = [&](ServerProcess& server, const std::vector<std::optional<Point>>& points,
                       const std::string& name) {
    CrashClients clients = startClients();
    std::size_t at = 0;
    std::size_t armedAt = replied.size();
    std::optional<CommitWatch> watch;
    const auto armed = [&] { return replied.size() >= armedAt + kPostedBeforeLook; };
    const auto reached = [&] {
      if (!points[at]) {
        return std::count_if(clients.begin(), clients.end(),
                             [](const auto& c) { return c->awaitsPosting(); }) >= 3;
      }
      if (!watch) watch.emplace(folder.path(), *points[at]);
      return watch->reached();
    };
    const auto whileStopped = [&] {
      if (at + 1 == points.size()) return false;
      if (SuperJournalLeft(folder.path())) ++cutLooks;
      checkCopy(name + ", stopped at point " + std::to_string(at + 1));
      ++at;
      armedAt = replied.size();
      watch.reset();
      return true;
    };
    const bool killed = Drive(clients, replied, server, armed, reached, whileStopped);
    CollectFaults(clients, faults);
    return killed;
  };

  // The first start installs the server, posts the invoices to book against, stops at every point of a
  // commit twice, and is killed while the history file is written; a kill that came too late to cut a
  // commit short is made again after the next start.
  const std::vector<std::optional<Point>> cycle = {Point::HistoryWritten, Point::SummaryWritten,
                                                   Point::CommitPointPassed, std::nullopt};
  bool killedInCommit = false;
  for (int start = 0; start < kMaxKills && !killedInCommit; ++start) {
    const std::string name = "start " + std::to_string(start + 1);
    ServerProcess server(folder.path(), /*install=*/start == 0);
    ASSERT_TRUE(server.waitServing()) << server.log().toStdString();
    std::vector<std::optional<Point>> points;
    if (start == 0) {
      CrashClients posters;
      for (auto& invoices : targetsBy) posters.push_back(std::make_unique<Poster>(std::move(invoices)));
      EXPECT_FALSE(Drive(posters, replied, server, never, never));
      CollectFaults(posters, faults);
      ASSERT_EQ(replied.size(), static_cast<std::size_t>(kTargets)) << server.log().toStdString();
      planBookings();
      points.insert(points.end(), cycle.begin(), cycle.end());
      points.insert(points.end(), cycle.begin(), cycle.end());
    } else {
      const Found recovered = ExpectAllWholeOrAbsent(folder.path(), sent, bookings, targets, replied, name);
      found.insert(recovered.begin(), recovered.end());
    }
    points.push_back(Point::HistoryWritten);
    ASSERT_TRUE(run(server, points, name)) << name << ": the clients finished first\n"
                                           << server.log().toStdString();
    killedInCommit = SuperJournalLeft(folder.path());
    checkCopy(name + ", killed");
  }
  EXPECT_TRUE(killedInCommit) << "no kill in " << kMaxKills
                              << " came inside a commit before its commit point";
  EXPECT_GE(cutLooks, 1) << "no stop came inside a commit before its commit point";

  // Started again, the server posts and books the rest; every booked invoice ends settled.
  {
    ServerProcess server(folder.path(), /*install=*/false);
    ASSERT_TRUE(server.waitServing()) << server.log().toStdString();
    const Found recovered =
        ExpectAllWholeOrAbsent(folder.path(), sent, bookings, targets, replied, "after the restart");
    found.insert(recovered.begin(), recovered.end());
    CrashClients clients = startClients();
    EXPECT_FALSE(Drive(clients, replied, server, never, never));
    CollectFaults(clients, faults);
    EXPECT_EQ(server.stop(), 0) << server.log().toStdString();
  }
  const Found all = ExpectAllWholeOrAbsent(folder.path(), sent, bookings, targets, replied, "at the end");
  for (const TestInvoice& invoice : sent)
    EXPECT_TRUE(all.count(invoice.number)) << invoice.number.toStdString();
  for (const Booking& b : bookings) EXPECT_TRUE(all.count(b.id)) << b.id.toStdString();
  const MoneyStore money = ReadMoney(folder.path());
  for (int i = 0; i < kTargets; ++i) {
    EXPECT_EQ(money.invoices.at(targets[i]).archiveInvoiceRows,
              i % 5 < static_cast<int>(std::size(plan)) ? 1 : 0)
        << targets[i].toStdString();
  }
  EXPECT_TRUE(faults.empty()) << faults.front().toStdString() << " (" << faults.size() << " in all)";
}

}  // namespace
}  // namespace si::invoice::testing
