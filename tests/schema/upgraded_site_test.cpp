// A site upgraded from an older installation keeps tables in the layouts that installation made: the
// start-up and the handshake upgrade some of them, not the previous week's logs, a year's archive or the
// pending AR card. Each case here starts from a program folder whose data the real writers made over the
// server's sockets, puts one kind of table back into an older layout the way an old installation holds
// it, starts the built server again and sends one request, the first after the start. The request must be
// answered and stored as on the same site whose tables were current all along: the control is the folder
// the writers made, sent the same request, and every AR table and the logs of last week must end the
// same, row for row and column for column. In the rows the older tables held, a column their layout
// lacked is compared where the upgrades work its value out from the data (the product group, the gross
// sales, a line's amounts and the rates they are reckoned from); the others hold what the writers were
// told, which an older installation never kept.

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "ar/ar_tables.h"
#include "database/layouts/ar_layouts.h"
#include "database/layouts/invoice_layouts.h"
#include "database/layouts/log_layouts.h"
#include "dispatch/credit_note_fixture.h"
#include "dispatch/payment_fixture.h"
#include "invoice/crash_harness.h"
#include "invoice/invoice_db_fixture.h"
#include "invoice/wire_fixture.h"
#include "schema/members.h"
#include "schema/schema_files.h"
#include "support/temp_program_folder.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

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
// The site's one product group: an older installation's rows take it when the site gains product groups.
const QString kGroup = QStringLiteral("$General$");

QString Twenty(const QString& text) {
  return text::PadRight(text, 20);
}

// A credit sale of 100 and tax 10 of its own outlet, whose lines are 5 % off as an older station's lines
// were: one rate, reckoned on the value without tax, its amount sent with the line.
TestInvoice Sale(const QString& number, const QString& outlet, const QString& date) {
  TestInvoice invoice = invoice::testing::InvoiceWithLines(number, 2);
  invoice.outlet = outlet;
  invoice.date = date.toDouble();
  invoice.group = kGroup;
  invoice.totalNetValue = 110;
  invoice.totalTax = 10;
  for (TestLine& line : invoice.lines) {
    line.percentDiscount = 5;
    line.discounts = {5};
    line.discountBeforeTax = true;
    line.percentDiscountValue = text::RoundHalfEven(line.quantity * line.price * 5 / 100, 2);
  }
  return invoice;
}

// A credit sale whose header says 300 + 30 while its one line sells 6 at 110, tax included: the
// recalculation corrects it to 600 + 60. The line has no discount, reckoned on the value without tax as
// an older station's lines were.
TestInvoice Differing(const QString& number, const QString& outlet, const QString& date) {
  TestInvoice invoice = Sale(number, outlet, date);
  invoice.totalNetValue = 330;
  invoice.totalTax = 30;
  invoice.subTotal = 300;
  TestLine line;
  line.quantity = 6;
  line.price = 110;
  line.tax = 10;
  line.discountBeforeTax = true;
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
  return Requests::PaymentCommand(With(Requests::PaymentFields(), {{21, kMarch3},
                                                                   {201, outlet},
                                                                   {241, invoice},
                                                                   {301, amount},
                                                                   {321, NumberOf(n, invoice)},
                                                                   {441, kMarch3},
                                                                   {461, kGroup}}));
}

QByteArray GiroRegistration(const Numbers& n, const QString& invoice, const QString& outlet,
                            const QString& amount) {
  return Requests::RegistrationCommand(With(Requests::RegistrationFields(), {{21, kMarch3},
                                                                             {61, outlet},
                                                                             {171, amount},
                                                                             {191, invoice},
                                                                             {231, NumberOf(n, invoice)},
                                                                             {251, kGroup},
                                                                             {271, kMarch3}}));
}

std::vector<Field> GiroCancel(const Numbers& n, const QString& invoice, const QString& outlet) {
  return With(Requests::CancelFields(), {{61, outlet},
                                         {121, QStringLiteral("20")},
                                         {141, invoice},
                                         {181, kGroup},
                                         {201, NumberOf(n, invoice)}});
}

QByteArray GiroClearance(const Numbers& n, const QString& invoice, const QString& outlet, const QString& amount) {
  return Requests::ClearanceCommand(With(
      Requests::ClearanceFields(),
      {{1, invoice}, {21, kMarch3}, {41, amount}, {61, kGroup}, {81, outlet}, {101, NumberOf(n, invoice)}}));
}

std::vector<Field> CreditNote(const Numbers& n, const QString& invoice, const QString& outlet,
                              const QString& note, const QString& amount) {
  return With(Requests::CreditNoteFields(), {{1, kMarch3},
                                             {21, note},
                                             {41, outlet},
                                             {121, invoice},
                                             {281, NumberOf(n, invoice)},
                                             {301, amount},
                                             {1521, kGroup}});
}

QByteArray DirectNote(const Numbers& n, const QString& invoice, const QString& outlet) {
  return Requests::DirectNoteCommand(With(Requests::DirectNoteFields(), {{1, outlet},
                                                                         {21, kGroup},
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
                                                  {161, kGroup},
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

// An outlet's open invoices of the site's group as a station asks for them before it sells.
QByteArray Position(const QString& outlet) {
  return "@@InitializeNewCustomer@@" + (Twenty(outlet) + Twenty(kGroup)).toLatin1();
}

// The aging of every outlet in the Turbo form, each batch acknowledged: its replies, one a line.
QByteArray TurboAging(Station& station) {
  const QByteArray end = "@@EOF-ARReportAgingTurbo@@";
  const QByteArray batch = "@@ARReportAllAging-InProgress@@";
  const QByteArray ack = "@@ARReportSendingAccepted@@";
  if (!station.connected) return "<no connection>";
  station.client.send("@@GetAll-ARReportAgingTurbo@@" +
                      (Twenty({}) + Twenty({}) + QStringLiteral("0")).toLatin1());
  QByteArray replies;
  for (int k = 0; k < 100; ++k) {
    const std::optional<QByteArray> reply = station.client.nextReply();
    if (!reply) return replies + "<no reply>";
    replies += *reply + '\n';
    if (reply->startsWith(end)) return replies;
    station.client.ack(ack, reply->startsWith(batch) ? reply->mid(batch.size(), 20).trimmed() : QByteArray());
  }
  return replies + "<no end>";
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
enum class Older {
  Card,                   // the AR card without the payment columns
  BeforeProductGroups,    // the AR card, the summary and their pending twins as before product groups
  Archive,                // the year's archive without the payment columns
  LastWeeksLogs,          // last week's logs as an older version made them
  LastWeeksLogsUnsummed,  // the same, in a year's file the start-up's gross-sales pass has not been over
};

// A request sent on a station; its reply.
using Request = std::function<QByteArray(Station&, const Numbers&)>;

Request Send(std::function<QByteArray(const Numbers&)> command) {
  return [command = std::move(command)](Station& station, const Numbers& n) { return station.exchange(command(n)); };
}

struct Case {
  const char* name;
  Older older;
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

// The columns the start-up gives the AR card, the product group among them.
std::vector<const UpgradeMember*> StartupCardMembers() {
  std::vector<const UpgradeMember*> members;
  for (const UpgradeMember& m : ARStartupMembers()) {
    if (m.probe != QLatin1String("outlettype")) members.push_back(&m);
  }
  return members;
}

// The AR summary before product groups: no outlet type, no index on the salesman, and one row per outlet
// under a primary index on OutletCode.
database::TableLayout SummaryBeforeProductGroups() {
  database::TableLayout layout = OldLayout(database::ARSummaryLayout(), {OutletTypeMember()});
  std::erase_if(layout.indexes, [](const database::IndexDef& i) { return i.name == QLatin1String("Ndex2"); });
  return layout;
}

// A table a case puts back, in SvrSumSI (false) or the year's history file (true): the layout the old
// installation made it in, and the columns it held no value in.
struct OlderTable {
  bool history;
  QString table;
  database::TableLayout layout;
  const database::TableLayout* current;
  QStringList leftEmpty = {};
  bool primaryOutletIndex = false;
};

std::vector<OlderTable> OlderTables(Older older) {
  switch (older) {
    case Older::Card:
      return {{false, ar::ARCardTableName(kSite),
               OldLayout(database::ARCardLayout(), {&PaymentColumnsMember()}), &database::ARCardLayout()}};
    case Older::BeforeProductGroups: {
      const database::TableLayout card = OldLayout(database::ARCardLayout(), StartupCardMembers());
      const database::TableLayout summary = SummaryBeforeProductGroups();
      const QStringList noGroup{QStringLiteral("GroupProductCode")};
      return {{false, ar::ARCardTableName(kSite), card, &database::ARCardLayout()},
              {false, ar::PendingARCardTableName(kSite), card, &database::ARCardLayout()},
              {false, ar::ARSummaryTableName(kSite), summary, &database::ARSummaryLayout(), noGroup, true},
              {false, ar::PendingARSummaryTableName(kSite), summary, &database::ARSummaryLayout(), noGroup}};
    }
    case Older::Archive:
      return {{true, Archive(), OldLayout(database::ARCardArchiveLayout(), {&PaymentColumnsMember()}),
               &database::ARCardArchiveLayout()}};
    case Older::LastWeeksLogs:
    case Older::LastWeeksLogsUnsummed:
      return {{true, DetailLog(kLastWeek), OldDetailLog(), &database::InvoiceDetailLayout()},
              {true, HeaderLog(kLastWeek), OldHeaderLog(), &database::InvoiceHeaderLayout()}};
  }
  return {};
}

// The columns an older table lacked whose values the upgrades work out from the data: the product
// group, the gross sales, and a line's amounts with the rates and methods they are reckoned from.
bool WorkedOut(const QString& column) {
  static const QStringList names{"groupproduct", "grosssales",        "persendiscountvalue",    "taxvalue",
                                 "bonusvalue",   "incrementalmethod", "discountbeforetaxmethod"};
  return names.contains(column) || (column.startsWith(QLatin1String("disc")) && column.mid(4).toInt() > 0);
}

// The columns of a table put back that its older rows hold no writer's value in.
std::set<QString> NotHeldByOlderRows(const OlderTable& t) {
  std::set<QString> columns;
  for (const database::FieldDef& f : t.current->fields) {
    const QString name = f.name.toLower();
    const bool held = std::any_of(
        t.layout.fields.begin(), t.layout.fields.end(),
        [&](const database::FieldDef& o) { return o.name.compare(f.name, Qt::CaseInsensitive) == 0; });
    if (!held && !WorkedOut(name)) columns.insert(name);
  }
  return columns;
}

// The table made again in its older layout, with its rows and what they hold of its columns.
void PutBack(dao::Database& db, const OlderTable& t) {
  const QString copy = QStringLiteral("tmpOlder");
  CopyIntoLayout(db, t.table, copy, t.layout, t.leftEmpty);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(db.dropTable(t.table).ok());
  ASSERT_TRUE(db.renameTable(copy, t.table).ok());
  if (!t.primaryOutletIndex) return;
  dao::Result<dao::TableDef> def = db.tableDef(t.table);
  ASSERT_TRUE(def.ok());
  ASSERT_TRUE(def->deleteIndex(QStringLiteral("Ndex")).ok());
  dao::Index primary = def->createIndex(QStringLiteral("Ndex"));
  primary.primary = true;
  primary.unique = true;
  primary.addField(QStringLiteral("OutletCode"));
  ASSERT_TRUE(def->appendIndex(primary).ok());
}

// A row as "column=value" texts by column (lower case).
using Row = std::map<QString, QString>;

std::vector<Row> RowsOf(dao::Database& db, const QString& table) {
  std::vector<Row> rows;
  for (const auto& stored : invoice::testing::ReadRows(db, table)) {
    Row row;
    // By value: a column an upgrade added as a 32-bit integer holds the same numbers as a 16-bit one.
    for (auto it = stored.begin(); it != stored.end(); ++it) {
      row[it.key()] = it.value().isNull() ? QStringLiteral("Null") : it.value().toTextOr();
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Every table a request of these cases may write, as the folder holds them.
std::map<QString, std::vector<Row>> Contents(const QString& folder) {
  FolderFiles files(folder);
  std::map<QString, std::vector<Row>> contents;
  for (const QString& table : {ar::ARCardTableName(kSite), ar::ARSummaryTableName(kSite),
                               ar::PendingARCardTableName(kSite), ar::PendingARSummaryTableName(kSite)}) {
    contents[table] = RowsOf(files.summary(), table);
  }
  for (const QString& table : {Archive(), HeaderLog(kLastWeek), DetailLog(kLastWeek)}) {
    contents[table] = RowsOf(files.history(), table);
  }
  return contents;
}

// The row as compared: every column but those left out, "<none>" where the table lacks one.
QString Compared(const Row& row, const std::set<QString>& columns, const std::set<QString>& leftOut) {
  QStringList texts;
  for (const QString& column : columns) {
    if (leftOut.count(column)) continue;
    const auto found = row.find(column);
    texts << column + QLatin1Char('=') + (found == row.end() ? QStringLiteral("<none>") : found->second);
  }
  return texts.join(QLatin1Char('|'));
}

// A table of the upgraded site against the current site's: the rows the older table held (the first
// `held`) without the columns they never had a writer's value in, the others whole.
void ExpectSameRows(const QString& table, const std::vector<Row>& older, const std::vector<Row>& current,
                    std::size_t held, const std::set<QString>& notHeld) {
  EXPECT_EQ(older.size(), current.size()) << table.toStdString();
  for (std::size_t i = 0; i < std::min(older.size(), current.size()); ++i) {
    std::set<QString> columns;
    for (const Row* row : {&older[i], &current[i]}) {
      for (const auto& [column, value] : *row) columns.insert(column);
    }
    const std::set<QString> leftOut = i < held ? notHeld : std::set<QString>{};
    EXPECT_EQ(Compared(older[i], columns, leftOut).toStdString(),
              Compared(current[i], columns, leftOut).toStdString())
        << table.toStdString() << " row " << i;
  }
}

// A copy of the site with the case's tables put back, and how many rows each of them holds; a site the
// gross-sales pass has not been over has no marker in that year's file.
bool Prepare(const QString& site, const QString& folder, Older older, std::map<QString, std::size_t>& held) {
  if (!invoice::testing::CopyFolder(site, folder)) return false;
  FolderFiles files(folder);
  for (const OlderTable& t : OlderTables(older)) {
    dao::Database& db = t.history ? files.history() : files.summary();
    PutBack(db, t);
    if (::testing::Test::HasFatalFailure()) return false;
    held[t.table] = RowsOf(db, t.table).size();
  }
  if (older == Older::LastWeeksLogsUnsummed && !files.history().dropTable(database::kReCalcIDTable).ok())
    return false;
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

QByteArray ResentLastWeeksLine(const Numbers&) {
  invoice::testing::ResentLineExtras extras;
  extras.period = kLastWeek;
  extras.outlet = QStringLiteral("OUT1");
  return invoice::testing::ResentDetailCommand(Sale(QStringLiteral("PW/1"), QStringLiteral("OUT1"), kMarch2),
                                               extras);
}

const Case kCases[] = {
    // The AR card without the payment columns.
    {"ACreditSale", Older::Card, Socket::Transaction,
     [](Station& station, const Numbers&) {
       return station.connected ? PostOver(station.client, Sale(QStringLiteral("NEW/1"), QStringLiteral("O20"), kMarch3))
                                : QByteArray("<no connection>");
     },
     "@@SendingAllInvoice-Completed@@"},
    {"APayment", Older::Card, Socket::Transaction, Send([](const Numbers& n) {
       return Payment(n, QStringLiteral("SI/1"), QStringLiteral("O1"), QStringLiteral("30"));
     }),
     "(ARPaymentTransactionAccepted)"},
    {"AGiroRegistration", Older::Card, Socket::Transaction, Send([](const Numbers& n) {
       return GiroRegistration(n, QStringLiteral("SI/2"), QStringLiteral("O2"), QStringLiteral("40"));
     }),
     "(ARPaymentTransactionAccepted)"},
    {"AGiroCancellation", Older::Card, Socket::Transaction, Send([](const Numbers& n) {
       return Requests::CancelCommand(GiroCancel(n, QStringLiteral("SI/3"), QStringLiteral("O3")));
     }),
     "@@CBGCancellationAccepted@@"},
    {"AGiroDenial", Older::Card, Socket::Transaction, Send([](const Numbers& n) {
       return Requests::DenyCommand(GiroCancel(n, QStringLiteral("SI/3"), QStringLiteral("O3")));
     }),
     "@@DenyCBGAccepted@@"},
    {"AGiroClearance", Older::Card, Socket::Transaction, Send([](const Numbers& n) {
       return GiroClearance(n, QStringLiteral("SI/3"), QStringLiteral("O3"), QStringLiteral("50"));
     }),
     "(ARPaymentTransactionAccepted)"},
    {"AnARDirectEntry", Older::Card, Socket::Transaction, Send([](const Numbers&) {
       return Requests::DirectCommand(With(Requests::DirectFields(), {{1, kMarch3}}));
     }),
     "(ARDirectTransactionAccepted)"},
    {"AResentSalesLine", Older::Card, Socket::Transaction, Send([](const Numbers&) {
       return ResentARLine(QStringLiteral("9"), QStringLiteral("RS/1"), QStringLiteral("REF1"), QStringLiteral("O21"));
     }),
     "@@ReSendARData-Accepted@@"},
    {"ACreditNoteAgainstAnInvoice", Older::Card, Socket::Invoice, Send([](const Numbers& n) {
       return Requests::CreditNoteCommand(
           CreditNote(n, QStringLiteral("SI/4"), QStringLiteral("O4"), QStringLiteral("CN4"), QStringLiteral("30")));
     }),
     "@@CNToPayInvoiceNumber-Accepted@@"},
    {"ADirectCreditNote", Older::Card, Socket::Invoice,
     Send([](const Numbers& n) { return DirectNote(n, QStringLiteral("SI/5"), QStringLiteral("O5")); }),
     "@@CNToPayInvoiceNumberAfterPending-Accepted@@"},
    {"APendingCreditNoteAppliedToTheCard", Older::Card, Socket::Invoice, Send([](const Numbers& n) {
       return PendingApply(n, QStringLiteral("SI/6"), QStringLiteral("O6"), QStringLiteral("PCN6"));
     }),
     "@@CNToPayInvoiceNumberAfterPending-Accepted@@"},
    {"ARecalculation", Older::Card, Socket::Report,
     Send([](const Numbers&) { return Recalculation(kThisWeek); }), "@@RecalculatedARIsFinished@@"},
    // The AR tables as before product groups, the pending note saved then.
    {"ACreditNoteSavedAsPending", Older::BeforeProductGroups, Socket::Invoice, Send([](const Numbers& n) {
       return Requests::PendingSaveCommand(
           CreditNote(n, QStringLiteral("SI/4"), QStringLiteral("O4"), QStringLiteral("PCN4"), QStringLiteral("20")));
     }),
     "@@CNToPayInvoiceNumber-Accepted@@"},
    // Then the outlet's position and its aging, which read the card and the summary it credits.
    {"APendingCreditNoteApplied", Older::BeforeProductGroups, Socket::Invoice,
     [](Station& station, const Numbers& n) {
       QByteArray replies = station.exchange(
           PendingApply(n, QStringLiteral("SI/6"), QStringLiteral("O6"), QStringLiteral("PCN6")));
       Station trn(invoice::testing::kTransactionPort);
       replies += '\n' + trn.exchange(Position(QStringLiteral("O6")));
       Station report(kReportPort);
       return replies + '\n' + TurboAging(report);
     },
     "@@CNToPayInvoiceNumberAfterPending-Accepted@@"},
    {"AResentPendingLine", Older::BeforeProductGroups, Socket::Transaction, Send([](const Numbers&) {
       return ResentARLine(QStringLiteral("12"), QStringLiteral("RCN1"), QStringLiteral("SI/7"), QStringLiteral("O7"));
     }),
     "@@ReSendARData-Accepted@@"},
    // The year's archive without the payment columns.
    {"APaymentThatSettles", Older::Archive, Socket::Transaction, Send([](const Numbers& n) {
       return Payment(n, QStringLiteral("SI/7"), QStringLiteral("O7"), QStringLiteral("110"));
     }),
     "(ARPaymentTransactionAccepted)"},
    {"AGiroClearanceThatSettles", Older::Archive, Socket::Transaction, Send([](const Numbers& n) {
       return GiroClearance(n, QStringLiteral("SI/8"), QStringLiteral("O8"), QStringLiteral("110"));
     }),
     "(ARPaymentTransactionAccepted)"},
    {"ACreditNoteThatSettles", Older::Archive, Socket::Invoice, Send([](const Numbers& n) {
       return Requests::CreditNoteCommand(
           CreditNote(n, QStringLiteral("SI/9"), QStringLiteral("O9"), QStringLiteral("CN9"), QStringLiteral("110")));
     }),
     "@@CNToPayInvoiceNumber-Accepted@@"},
    {"AResentPendingLineLookedUpInTheArchive", Older::Archive, Socket::Transaction, Send([](const Numbers&) {
       return ResentARLine(QStringLiteral("12"), QStringLiteral("RCN2"), QStringLiteral("SI/11"), QStringLiteral("O11"));
     }),
     "@@ReSendARData-Accepted@@"},
    // Last week's logs, which no handshake upgrades.
    {"AStatusUpdate", Older::LastWeeksLogs, Socket::Transaction,
     Send([](const Numbers&) { return StatusUpdate(kLastWeek, kMarch2, QStringLiteral("PW/1")); }),
     "@@UpdateStatusDone@@3"},
    {"AResentHeader", Older::LastWeeksLogs, Socket::Transaction, Send([](const Numbers&) {
       return invoice::testing::ResentHeaderCommand(Sale(QStringLiteral("RH/1"), QStringLiteral("O22"), kMarch2),
                                                    QStringLiteral("901"), kLastWeek);
     }),
     "@@ReSendHeader-Accepted@@"},
    {"AResentLine", Older::LastWeeksLogs, Socket::Transaction, Send(&ResentLastWeeksLine),
     "@@ReSendDetail-Accepted@@"},
    {"ARecalculationOfLastWeek", Older::LastWeeksLogs, Socket::Report,
     Send([](const Numbers&) { return Recalculation(kLastWeek); }), "@@RecalculatedARIsFinished@@"},
    // The start-up's gross-sales pass over the year's file meets last week's logs first, a line after it.
    {"AResentLineAfterTheGrossSalesPass", Older::LastWeeksLogsUnsummed, Socket::Transaction,
     Send(&ResentLastWeeksLine), "@@ReSendDetail-Accepted@@"},
};

TEST(UpgradedSiteTest, EveryRequestMeetsItsTablesAtTheCurrentLayout) {
  Site site;
  ASSERT_TRUE(site.build()) << site.faults.front().toStdString();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    si::test::TempProgramFolder older;
    si::test::TempProgramFolder current;
    std::map<QString, std::size_t> held;
    ASSERT_TRUE(Prepare(site.folder.path(), older.path(), c.older, held));
    ASSERT_TRUE(invoice::testing::CopyFolder(site.folder.path(), current.path()));
    const std::vector<OlderTable> tables = OlderTables(c.older);
    QString olderLog, currentLog;
    const QByteArray currentReply = Serve(current.path(), c, site.numbers, currentLog);
    const QByteArray olderReply = Serve(older.path(), c, site.numbers, olderLog);
    EXPECT_TRUE(currentReply.startsWith(c.accepted))
        << currentReply.toStdString() << currentLog.toStdString();
    EXPECT_EQ(olderReply.toStdString(), currentReply.toStdString()) << olderLog.toStdString();
    const auto olderContents = Contents(older.path());
    const auto currentContents = Contents(current.path());
    for (const auto& [table, rows] : currentContents) {
      const auto t =
          std::find_if(tables.begin(), tables.end(), [&](const OlderTable& o) { return o.table == table; });
      ExpectSameRows(table, olderContents.at(table), rows, t == tables.end() ? 0 : held[table],
                     t == tables.end() ? std::set<QString>{} : NotHeldByOlderRows(*t));
    }
  }
}

}  // namespace
}  // namespace si::schema::test
