// A site upgraded from an older installation keeps tables in the layouts that installation made: the
// start-up and the handshake upgrade some of them, not the previous week's logs, a year's archive or the
// pending AR card. Each case here starts from a program folder whose data the real writers made over the
// server's sockets, puts one kind of table back into an older layout the way an old installation holds
// it, starts the built server again and sends one request, the first after the start. The request must be
// answered and stored as on a site whose tables are current: the control is the same folder with those
// tables brought to the current layout before the start, and every AR table and the logs of both weeks
// must end the same, row for row and column for column.

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <functional>
#include <map>

#include "ar/ar_tables.h"
#include "database/current_layouts.h"
#include "database/layouts/ar_layouts.h"
#include "dispatch/credit_note_fixture.h"
#include "dispatch/payment_fixture.h"
#include "invoice/crash_harness.h"
#include "invoice/invoice_db_fixture.h"
#include "invoice/wire_fixture.h"
#include "schema/layout_upgrades.h"
#include "schema/members.h"
#include "schema/schema_files.h"
#include "support/temp_program_folder.h"
#include "text/fixed_width.h"

namespace si::schema::test {
namespace {

using dispatch::testing::Field;
using dispatch::testing::Record;
using dispatch::testing::With;
using invoice::testing::ConfirmNumberOf;
using invoice::testing::Exchange;
using invoice::testing::FolderFiles;
using invoice::testing::PostOver;
using invoice::testing::ServerProcess;
using invoice::testing::TestInvoice;
using invoice::testing::TestLine;

// Saturday of local week 20240301, then Sunday, the first day of 20240302: the working date of every
// request below.
constexpr char kLastWeekClock[] = "2024-03-02 18:00:00";
constexpr char kThisWeekClock[] = "2024-03-03 07:00:00";
const QString kLastWeek = QStringLiteral("20240301");
const QString kThisWeek = QStringLiteral("20240302");
const QString kMarch2 = QStringLiteral("45353");
const QString kMarch3 = QStringLiteral("45354");
constexpr int kReportPort = 21761;

QString Twenty(const QString& text) {
  return text::PadRight(text, 20);
}

// A credit sale of 100 and tax 10 of its own outlet.
TestInvoice Sale(const QString& number, const QString& outlet, const QString& date) {
  TestInvoice invoice = invoice::testing::InvoiceWithLines(number, 2);
  invoice.outlet = outlet;
  invoice.date = date.toDouble();
  invoice.totalNetValue = 110;
  invoice.totalTax = 10;
  return invoice;
}

// A credit sale whose header says 300 + 30 while its one line sells 6 at 110, tax included: the
// recalculation corrects it to 600 + 60.
TestInvoice Differing(const QString& number, const QString& outlet, const QString& date) {
  TestInvoice invoice = Sale(number, outlet, date);
  invoice.totalNetValue = 330;
  invoice.totalTax = 30;
  invoice.subTotal = 300;
  TestLine line;
  line.quantity = 6;
  line.price = 110;
  line.tax = 10;
  invoice.lines = {line};
  return invoice;
}

// The request builders of the AR sockets' tests.
struct Requests : dispatch::testing::CreditNoteWireTest {
  using PaymentWireTest::CancelCommand;
  using PaymentWireTest::CancelFields;
  using PaymentWireTest::ClearanceCommand;
  using PaymentWireTest::ClearanceFields;
  using PaymentWireTest::DenyCommand;
  using PaymentWireTest::DirectCommand;
  using PaymentWireTest::DirectFields;
  using PaymentWireTest::PaymentCommand;
  using PaymentWireTest::PaymentFields;
  using PaymentWireTest::RegistrationCommand;
  using PaymentWireTest::RegistrationFields;
  using CreditNoteWireTest::CreditNoteCommand;
  using CreditNoteWireTest::CreditNoteFields;
  using CreditNoteWireTest::DirectNoteCommand;
  using CreditNoteWireTest::DirectNoteFields;
  using CreditNoteWireTest::PendingApplyCommand;
  using CreditNoteWireTest::PendingApplyFields;
  using CreditNoteWireTest::PendingSaveCommand;
};

// One connection to one of the server's sockets.
struct Station {
  explicit Station(int port) : client(QByteArray(invoice::testing::kVersionField), QByteArray(invoice::testing::kPassword)) {
    connected = client.connectTo(static_cast<quint16>(port + invoice::testing::PortOffset()));
  }
  QByteArray exchange(const QByteArray& command) { return connected ? Exchange(client, command) : "<no connection>"; }
  si::test::WireClient client;
  bool connected = false;
};

enum class Socket { Transaction, Invoice, Report };

int PortOf(Socket socket) {
  switch (socket) {
    case Socket::Invoice:
      return invoice::testing::kInvoicePort;
    case Socket::Report:
      return kReportPort;
    default:
      return invoice::testing::kTransactionPort;
  }
}

// The confirmation numbers the site's invoices were posted under, by invoice number.
using Numbers = std::map<QString, int>;

QString NumberOf(const Numbers& numbers, const QString& invoice) {
  const auto found = numbers.find(invoice);
  return found == numbers.end() ? QStringLiteral("?") : QString::number(found->second);
}

QByteArray Payment(const Numbers& n, const QString& invoice, const QString& outlet, const QString& amount) {
  return Requests::PaymentCommand(With(Requests::PaymentFields(),
                                              {{21, kMarch3},
                                               {201, outlet},
                                               {241, invoice},
                                               {301, amount},
                                               {321, NumberOf(n, invoice)},
                                               {441, kMarch3},
                                               {461, QStringLiteral("G1")}}));
}

QByteArray GiroRegistration(const Numbers& n, const QString& invoice, const QString& outlet,
                            const QString& amount) {
  return Requests::RegistrationCommand(With(Requests::RegistrationFields(),
                                                   {{21, kMarch3},
                                                    {61, outlet},
                                                    {171, amount},
                                                    {191, invoice},
                                                    {231, NumberOf(n, invoice)},
                                                    {251, QStringLiteral("G1")},
                                                    {271, kMarch3}}));
}

std::vector<Field> GiroCancel(const Numbers& n, const QString& invoice, const QString& outlet) {
  return With(Requests::CancelFields(), {{61, outlet},
                                                {121, QStringLiteral("20")},
                                                {141, invoice},
                                                {181, QStringLiteral("G1")},
                                                {201, NumberOf(n, invoice)}});
}

QByteArray GiroClearance(const Numbers& n, const QString& invoice, const QString& outlet, const QString& amount) {
  return Requests::ClearanceCommand(With(Requests::ClearanceFields(),
                                                {{1, invoice},
                                                 {21, kMarch3},
                                                 {41, amount},
                                                 {61, QStringLiteral("G1")},
                                                 {81, outlet},
                                                 {101, NumberOf(n, invoice)}}));
}

std::vector<Field> CreditNote(const Numbers& n, const QString& invoice, const QString& outlet,
                              const QString& note, const QString& amount) {
  return With(Requests::CreditNoteFields(), {{1, kMarch3},
                                                       {21, note},
                                                       {41, outlet},
                                                       {121, invoice},
                                                       {281, NumberOf(n, invoice)},
                                                       {301, amount},
                                                       {1521, QStringLiteral("G1")}});
}

QByteArray DirectNote(const Numbers& n, const QString& invoice, const QString& outlet) {
  return Requests::DirectNoteCommand(With(Requests::DirectNoteFields(),
                                                    {{1, outlet},
                                                     {21, QStringLiteral("G1")},
                                                     {41, NumberOf(n, invoice)},
                                                     {61, QStringLiteral("25")},
                                                     {121, kMarch3},
                                                     {301, invoice}}));
}

QByteArray PendingApply(const Numbers& n, const QString& invoice, const QString& outlet, const QString& note) {
  return Requests::PendingApplyCommand(With(Requests::PendingApplyFields(),
                                                      {{1, outlet},
                                                       {21, note},
                                                       {41, NumberOf(n, invoice)},
                                                       {61, QStringLiteral("15")},
                                                       {121, kMarch3},
                                                       {301, invoice}}));
}

// A re-sent AR line: kind 9 a sale for the card, 12 a credit note the station holds as pending.
QByteArray ResentARLine(const QString& kind, const QString& number, const QString& reference,
                        const QString& outlet) {
  return "@@Re-SendMissedARData@@" + Record(220, {{1, QStringLiteral("77")},
                                                  {21, kMarch3},
                                                  {41, number},
                                                  {61, outlet},
                                                  {81, kind},
                                                  {101, reference},
                                                  {121, QStringLiteral("5")},
                                                  {141, QStringLiteral("30")},
                                                  {161, QStringLiteral("G1")},
                                                  {181, QStringLiteral("2024")},
                                                  {201, QStringLiteral("55")}})
                                         .toLatin1();
}

QByteArray StatusUpdate(const QString& period, const QString& date, const QString& number) {
  return "@@UpdateStatusFaktur@@" +
         (Twenty(period) + Twenty(date) + Twenty(number) + Twenty(QStringLiteral("USER7")) + Twenty(QStringLiteral("3")))
             .toLatin1();
}

QByteArray Recalculation(const QString& period) {
  return "@@RecalculateAR@@" + Twenty(period).toLatin1();
}

// The site's data, made by the real writers at two starts: last week's invoices, then this week's
// invoices, a giro registered on two of them, a credit note saved as pending and an invoice paid in full
// (its rows in the year's archive).
struct Site {
  si::test::TempProgramFolder folder;
  Numbers numbers;
  std::vector<QString> faults;

  void post(Station& station, const TestInvoice& invoice) {
    const QByteArray reply = PostOver(station.client, invoice);
    if (!reply.startsWith("@@SendingAllInvoice-Completed@@")) {
      faults.push_back(invoice.number + QStringLiteral(": ") + QString::fromLatin1(reply));
      return;
    }
    numbers[invoice.number] = ConfirmNumberOf(reply);
  }
  void expect(Station& station, const QByteArray& command, const QByteArray& accepted) {
    const QByteArray reply = station.exchange(command);
    if (!reply.startsWith(accepted)) faults.push_back(QString::fromLatin1(command.left(40) + " -> " + reply));
  }

  bool build() {
    {
      ServerProcess server(folder.path(), /*install=*/true, kLastWeekClock);
      if (!server.waitServing()) return fail(server);
      Station station(invoice::testing::kTransactionPort);
      post(station, Sale(QStringLiteral("PW/1"), QStringLiteral("OUT1"), kMarch2));
      post(station, Differing(QStringLiteral("PW/2"), QStringLiteral("OUT2"), kMarch2));
      if (server.stop() != 0) return fail(server);
    }
    ServerProcess server(folder.path(), /*install=*/false, kThisWeekClock);
    if (!server.waitServing()) return fail(server);
    Station trn(invoice::testing::kTransactionPort);
    for (int k = 1; k <= 9; ++k) {
      post(trn, Sale(QStringLiteral("SI/%1").arg(k), QStringLiteral("O%1").arg(k), kMarch3));
    }
    post(trn, Differing(QStringLiteral("SI/10"), QStringLiteral("O10"), kMarch3));
    post(trn, Sale(QStringLiteral("SI/11"), QStringLiteral("O11"), kMarch3));
    expect(trn, GiroRegistration(numbers, QStringLiteral("SI/3"), QStringLiteral("O3"), QStringLiteral("50")),
           "(ARPaymentTransactionAccepted)");
    expect(trn, GiroRegistration(numbers, QStringLiteral("SI/8"), QStringLiteral("O8"), QStringLiteral("110")),
           "(ARPaymentTransactionAccepted)");
    expect(trn, Payment(numbers, QStringLiteral("SI/11"), QStringLiteral("O11"), QStringLiteral("110")),
           "(ARPaymentTransactionAccepted)");
    Station inv(invoice::testing::kInvoicePort);
    expect(inv,
           Requests::PendingSaveCommand(CreditNote(numbers, QStringLiteral("SI/6"), QStringLiteral("O6"),
                                                            QStringLiteral("PCN6"), QStringLiteral("40"))),
           "@@CNToPayInvoiceNumber-Accepted@@");
    if (server.stop() != 0) return fail(server);
    return faults.empty();
  }
  bool fail(ServerProcess& server) {
    faults.push_back(server.log());
    return false;
  }
};

// What a case puts back into an older layout.
enum class Older { Card, PendingCard, Archive, LastWeeksLogs };

// A request sent on a station; its reply.
using Request = std::function<QByteArray(Station&, const Numbers&)>;

Request Send(std::function<QByteArray(const Numbers&)> command) {
  return [command = std::move(command)](Station& station, const Numbers& n) { return station.exchange(command(n)); };
}

struct Case {
  const char* name;
  Older older;
  // Which of the tables put back (bit k: the k-th of OlderTables) the server brings to the current
  // layout: every AR table of SvrSumSI as the file opens, a history table when the request writes it.
  int current;
  Socket socket;
  Request request;
  const char* accepted;  // how the reply starts on a current site
};

const QString kSite = QLatin1String(invoice::testing::kSiteCode);

QString HeaderLog(const QString& period) {
  return QStringLiteral("InvoiceHeaderLogFilePeriod") + period + kSite;
}
QString DetailLog(const QString& period) {
  return QStringLiteral("InvoiceDetailsLogFilePeriod") + period + kSite;
}
QString Archive() {
  return ar::ARCardArchiveTableName(ar::ARCardTableName(kSite), QStringLiteral("2024"));
}

const UpgradeMember* OutletTypeMember() {
  for (const UpgradeMember& m : ARStartupMembers()) {
    if (m.probe == QLatin1String("outlettype")) return &m;
  }
  return nullptr;
}

// The columns the start-up gives the AR card and nothing gives the pending card.
std::vector<const UpgradeMember*> StartupCardMembers() {
  std::vector<const UpgradeMember*> members;
  for (const UpgradeMember& m : ARStartupMembers()) {
    if (m.probe != QLatin1String("outlettype")) members.push_back(&m);
  }
  return members;
}

// The tables a case puts back, in SvrSumSI (false) or the year's history file (true), with the layout
// the old installation made them in and the kind of table they are.
struct OlderTable {
  bool history;
  QString table;
  database::TableLayout layout;
  database::AgedTable kind;
};

std::vector<OlderTable> OlderTables(Older older) {
  using database::AgedTable;
  const database::TableLayout card = OldLayout(database::ARCardLayout(), {&PaymentColumnsMember()});
  switch (older) {
    case Older::Card:
      return {{false, ar::ARCardTableName(kSite), card, AgedTable::ARCard}};
    case Older::PendingCard:
      return {{false, ar::PendingARCardTableName(kSite), OldLayout(database::ARCardLayout(), StartupCardMembers()),
               AgedTable::PendingARCard},
              {false, ar::PendingARSummaryTableName(kSite), OldLayout(database::ARSummaryLayout(), {OutletTypeMember()}),
               AgedTable::PendingARSummary}};
    case Older::Archive:
      return {{true, Archive(), OldLayout(database::ARCardArchiveLayout(), {&PaymentColumnsMember()}),
               AgedTable::ARCardArchive}};
    case Older::LastWeeksLogs:
      return {{true, DetailLog(kLastWeek), OldDetailLog(), AgedTable::InvoiceDetailLog},
              {true, HeaderLog(kLastWeek), OldHeaderLog(), AgedTable::InvoiceHeaderLog}};
  }
  return {};
}

// The table made again in `layout`, with its rows and what they hold of its columns.
void PutBack(dao::Database& db, const QString& table, const database::TableLayout& layout) {
  const QString copy = QStringLiteral("tmpOlder");
  ASSERT_TRUE(database::CreateTable(db, copy, layout).ok()) << table.toStdString();
  const std::vector<invoice::testing::StoredRow> rows = invoice::testing::ReadRows(db, table);
  dao::Result<dao::Recordset> rs = db.openRecordset(copy);
  ASSERT_TRUE(rs.ok());
  for (const auto& row : rows) {
    ASSERT_TRUE(rs->addNew().ok());
    for (const database::FieldDef& f : layout.fields) {
      const dao::Value value = row.value(f.name.toLower());
      if (!value.isNull()) {
        ASSERT_TRUE(rs->setValue(f.name, value).ok()) << f.name.toStdString();
      }
    }
    ASSERT_TRUE(rs->update().ok());
  }
  rs->close();
  ASSERT_TRUE(db.dropTable(table).ok());
  ASSERT_TRUE(db.renameTable(copy, table).ok());
}

// Each row of a table as one line, its columns by name; missing table: none.
QStringList Dump(dao::Database& db, const QString& table) {
  QStringList lines;
  for (const auto& row : invoice::testing::ReadRows(db, table)) {
    QStringList columns;
    for (auto it = row.begin(); it != row.end(); ++it) columns << it.key() + QLatin1Char('=') + ValueText(it.value());
    columns.sort();
    lines << columns.join(QLatin1Char('|'));
  }
  return lines;
}

// Every table a request of these cases may write, as the folder holds them.
std::map<QString, QStringList> Contents(const QString& folder) {
  FolderFiles files(folder);
  std::map<QString, QStringList> contents;
  for (const QString& table : {ar::ARCardTableName(kSite), ar::ARSummaryTableName(kSite),
                               ar::PendingARCardTableName(kSite), ar::PendingARSummaryTableName(kSite)}) {
    contents[table] = Dump(files.summary(), table);
  }
  for (const QString& table : {Archive(), HeaderLog(kLastWeek), DetailLog(kLastWeek)}) {
    contents[table] = Dump(files.history(), table);
  }
  return contents;
}

// A copy of the site with the case's tables put back; the control's `current` ones brought to the
// current layout again by the same upgrades the server runs, before the server starts.
bool Prepare(const QString& site, const QString& folder, Older older, int current) {
  if (!invoice::testing::CopyFolder(site, folder)) return false;
  FolderFiles files(folder);
  database::CurrentLayouts layouts;
  SetLayoutUpgrades(layouts);
  const std::vector<OlderTable> tables = OlderTables(older);
  for (std::size_t k = 0; k < tables.size(); ++k) {
    const OlderTable& t = tables[k];
    dao::Database& db = t.history ? files.history() : files.summary();
    PutBack(db, t.table, t.layout);
    if (::testing::Test::HasFatalFailure()) return false;
    if ((current >> k & 1) && !layouts.keep(db, t.kind, t.table).ok()) return false;
  }
  return true;
}

// The case's request, the first after a start on the folder; its reply.
QByteArray Serve(const QString& folder, const Case& c, const Numbers& numbers, QString& log) {
  ServerProcess server(folder, /*install=*/false, kThisWeekClock);
  if (!server.waitServing()) {
    log = server.log();
    return "<no start>";
  }
  QByteArray reply;
  {
    Station station(PortOf(c.socket));
    reply = c.request(station, numbers);
  }
  server.stop();
  log = server.log();
  return reply;
}

const Case kCases[] = {
    // The AR card without the payment columns.
    {"ACreditSale", Older::Card, 0b1, Socket::Transaction,
     [](Station& station, const Numbers&) {
       return station.connected ? PostOver(station.client, Sale(QStringLiteral("NEW/1"), QStringLiteral("O20"), kMarch3))
                                : QByteArray("<no connection>");
     },
     "@@SendingAllInvoice-Completed@@"},
    {"APayment", Older::Card, 0b1, Socket::Transaction,
     Send([](const Numbers& n) { return Payment(n, QStringLiteral("SI/1"), QStringLiteral("O1"), QStringLiteral("30")); }),
     "(ARPaymentTransactionAccepted)"},
    {"AGiroRegistration", Older::Card, 0b1, Socket::Transaction,
     Send([](const Numbers& n) {
       return GiroRegistration(n, QStringLiteral("SI/2"), QStringLiteral("O2"), QStringLiteral("40"));
     }),
     "(ARPaymentTransactionAccepted)"},
    {"AGiroCancellation", Older::Card, 0b1, Socket::Transaction,
     Send([](const Numbers& n) {
       return Requests::CancelCommand(GiroCancel(n, QStringLiteral("SI/3"), QStringLiteral("O3")));
     }),
     "@@CBGCancellationAccepted@@"},
    {"AGiroDenial", Older::Card, 0b1, Socket::Transaction,
     Send([](const Numbers& n) {
       return Requests::DenyCommand(GiroCancel(n, QStringLiteral("SI/3"), QStringLiteral("O3")));
     }),
     "@@DenyCBGAccepted@@"},
    {"AGiroClearance", Older::Card, 0b1, Socket::Transaction,
     Send([](const Numbers& n) { return GiroClearance(n, QStringLiteral("SI/3"), QStringLiteral("O3"), QStringLiteral("50")); }),
     "(ARPaymentTransactionAccepted)"},
    {"AnARDirectEntry", Older::Card, 0b1, Socket::Transaction,
     Send([](const Numbers&) {
       return Requests::DirectCommand(With(Requests::DirectFields(), {{1, kMarch3}}));
     }),
     "(ARDirectTransactionAccepted)"},
    {"AResentSalesLine", Older::Card, 0b1, Socket::Transaction,
     Send([](const Numbers&) {
       return ResentARLine(QStringLiteral("9"), QStringLiteral("RS/1"), QStringLiteral("REF1"), QStringLiteral("O21"));
     }),
     "@@ReSendARData-Accepted@@"},
    {"ACreditNoteAgainstAnInvoice", Older::Card, 0b1, Socket::Invoice,
     Send([](const Numbers& n) {
       return Requests::CreditNoteCommand(
           CreditNote(n, QStringLiteral("SI/4"), QStringLiteral("O4"), QStringLiteral("CN4"), QStringLiteral("30")));
     }),
     "@@CNToPayInvoiceNumber-Accepted@@"},
    {"ADirectCreditNote", Older::Card, 0b1, Socket::Invoice,
     Send([](const Numbers& n) { return DirectNote(n, QStringLiteral("SI/5"), QStringLiteral("O5")); }),
     "@@CNToPayInvoiceNumberAfterPending-Accepted@@"},
    {"APendingCreditNoteAppliedToTheCard", Older::Card, 0b1, Socket::Invoice,
     Send([](const Numbers& n) {
       return PendingApply(n, QStringLiteral("SI/6"), QStringLiteral("O6"), QStringLiteral("PCN6"));
     }),
     "@@CNToPayInvoiceNumberAfterPending-Accepted@@"},
    {"ARecalculation", Older::Card, 0b1, Socket::Report, Send([](const Numbers&) { return Recalculation(kThisWeek); }),
     "@@RecalculatedARIsFinished@@"},
    // The pending AR card and its summary of an older layout.
    {"ACreditNoteSavedAsPending", Older::PendingCard, 0b11, Socket::Invoice,
     Send([](const Numbers& n) {
       return Requests::PendingSaveCommand(
           CreditNote(n, QStringLiteral("SI/4"), QStringLiteral("O4"), QStringLiteral("PCN4"), QStringLiteral("20")));
     }),
     "@@CNToPayInvoiceNumber-Accepted@@"},
    {"APendingCreditNoteApplied", Older::PendingCard, 0b11, Socket::Invoice,
     Send([](const Numbers& n) {
       return PendingApply(n, QStringLiteral("SI/6"), QStringLiteral("O6"), QStringLiteral("PCN6"));
     }),
     "@@CNToPayInvoiceNumberAfterPending-Accepted@@"},
    {"AResentPendingLine", Older::PendingCard, 0b11, Socket::Transaction,
     Send([](const Numbers&) {
       return ResentARLine(QStringLiteral("12"), QStringLiteral("RCN1"), QStringLiteral("SI/7"), QStringLiteral("O7"));
     }),
     "@@ReSendARData-Accepted@@"},
    // The year's archive without the payment columns.
    {"APaymentThatSettles", Older::Archive, 0b1, Socket::Transaction,
     Send([](const Numbers& n) { return Payment(n, QStringLiteral("SI/7"), QStringLiteral("O7"), QStringLiteral("110")); }),
     "(ARPaymentTransactionAccepted)"},
    {"AGiroClearanceThatSettles", Older::Archive, 0b1, Socket::Transaction,
     Send([](const Numbers& n) {
       return GiroClearance(n, QStringLiteral("SI/8"), QStringLiteral("O8"), QStringLiteral("110"));
     }),
     "(ARPaymentTransactionAccepted)"},
    {"ACreditNoteThatSettles", Older::Archive, 0b1, Socket::Invoice,
     Send([](const Numbers& n) {
       return Requests::CreditNoteCommand(
           CreditNote(n, QStringLiteral("SI/9"), QStringLiteral("O9"), QStringLiteral("CN9"), QStringLiteral("110")));
     }),
     "@@CNToPayInvoiceNumber-Accepted@@"},
    {"AResentPendingLineLookedUpInTheArchive", Older::Archive, 0b0, Socket::Transaction,
     Send([](const Numbers&) {
       return ResentARLine(QStringLiteral("12"), QStringLiteral("RCN2"), QStringLiteral("SI/11"), QStringLiteral("O11"));
     }),
     "@@ReSendARData-Accepted@@"},
    // Last week's logs, which no handshake upgrades.
    {"AStatusUpdate", Older::LastWeeksLogs, 0b10, Socket::Transaction,
     Send([](const Numbers&) { return StatusUpdate(kLastWeek, kMarch2, QStringLiteral("PW/1")); }),
     "@@UpdateStatusDone@@3"},
    {"AResentHeader", Older::LastWeeksLogs, 0b11, Socket::Transaction,
     Send([](const Numbers&) {
       return invoice::testing::ResentHeaderCommand(Sale(QStringLiteral("RH/1"), QStringLiteral("O22"), kMarch2),
                                                    QStringLiteral("901"), kLastWeek);
     }),
     "@@ReSendHeader-Accepted@@"},
    {"AResentLine", Older::LastWeeksLogs, 0b11, Socket::Transaction,
     Send([](const Numbers&) {
       invoice::testing::ResentLineExtras extras;
       extras.period = kLastWeek;
       extras.outlet = QStringLiteral("OUT1");
       return invoice::testing::ResentDetailCommand(Sale(QStringLiteral("PW/1"), QStringLiteral("OUT1"), kMarch2),
                                                    extras);
     }),
     "@@ReSendDetail-Accepted@@"},
    {"ARecalculationOfLastWeek", Older::LastWeeksLogs, 0b11, Socket::Report,
     Send([](const Numbers&) { return Recalculation(kLastWeek); }), "@@RecalculatedARIsFinished@@"},
};

TEST(UpgradedSiteTest, EveryRequestMeetsItsTablesAtTheCurrentLayout) {
  Site site;
  ASSERT_TRUE(site.build()) << site.faults.front().toStdString();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    si::test::TempProgramFolder older;
    si::test::TempProgramFolder control;
    ASSERT_TRUE(Prepare(site.folder.path(), older.path(), c.older, 0));
    ASSERT_TRUE(Prepare(site.folder.path(), control.path(), c.older, c.current));
    QString olderLog, controlLog;
    const QByteArray controlReply = Serve(control.path(), c, site.numbers, controlLog);
    const QByteArray olderReply = Serve(older.path(), c, site.numbers, olderLog);
    EXPECT_TRUE(controlReply.startsWith(c.accepted)) << controlReply.toStdString() << controlLog.toStdString();
    EXPECT_EQ(olderReply.toStdString(), controlReply.toStdString()) << olderLog.toStdString();
    const auto olderContents = Contents(older.path());
    const auto controlContents = Contents(control.path());
    for (const auto& [table, rows] : controlContents) {
      EXPECT_EQ(olderContents.at(table).join(QLatin1Char('\n')).toStdString(),
                rows.join(QLatin1Char('\n')).toStdString())
          << table.toStdString();
    }
  }
}

}  // namespace
}  // namespace si::schema::test
