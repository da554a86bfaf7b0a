/*
 * Support for the AR report tests: fixed-width customer records and the customer blocks expected
 * from them, a fixture that serves the report, transaction and invoice tables on loopback ports
 * beside a scripted call-cycle server, and helpers that seed the summary database, post payments
 * and gather multi-record replies. SetUp must open every listener before any client connects.
 * summary() opens the database once and caches it, so all seeding helpers and card look-ups share
 * it. TearDown closes the services and then waits until no operation is live.
 */
#include "report_world.h"

#include <QHostAddress>

#include "dao/query.h"
#include "dao/recordset.h"
#include "database/layouts/ar_layouts.h"
#include "invoice/invoice_messages_builder.h"
#include "invoice/wire_fixture.h"
#include "reports/ar_reports.h"
#include "text/cp1252.h"

namespace si::reports::testing {

namespace {

// The record places of the customer fields 1..18.
constexpr std::pair<int, int> kPlaces[] = {
    {1, 20},    {21, 25},   {1141, 20}, {71, 50},  {121, 50}, {171, 20}, {191, 20}, {211, 20}, {231, 20},
    {1061, 20}, {1081, 20}, {1101, 20}, {251, 20}, {271, 20}, {411, 20}, {481, 20}, {501, 20}, {1201, 120}};

// Week 2 of month 3; the period codes name four weeks and leave the fifth empty.
database::CurrentPeriod TestPeriod() {
  database::CurrentPeriod p;
  p.LocalPeriodWeek = 2;
  p.LocalPeriodMonth = 3;
  p.ClosingGroupPeriodCodes = {QStringLiteral("20240301"), QStringLiteral("20240302"),
                               QStringLiteral("20240303"), QStringLiteral("20240304"), QString()};
  return p;
}

// Empty text is written as one blank, so such a column holds " " and not an empty string.
dao::Value Text(const QString& s) {
  return dao::Value::text(s.isEmpty() ? QStringLiteral(" ") : s);
}

// ASSERT_TRUE here returns only from this helper. A failed step is recorded, but the caller goes
// on to its next setValue.
void Check(const dao::Status& status, const char* what) {
  ASSERT_TRUE(status.ok()) << what << ": " << status.error().description.toStdString();
}

}  // namespace

// Longer text is cut to width. For example, Pad("0") is "0" with 19 blanks after it, and
// Pad("ABCDEF", 4) is "ABCD".
QString Pad(const QString& s, int width) {
  return s.leftJustified(width, QLatin1Char(' '), true);
}
QByteArray PadBytes(const QByteArray& s, int width) {
  return s.leftJustified(width, ' ', true);
}

// kPlaces holds 1-based positions, hence position - 1. Field 1 gets the bare code and field k gets
// "<code>-k": for code "C1", field 2 at 21 holds "C1-2". Each value is written at its own length,
// not at the field's width.
QByteArray CustomerRecord(const QByteArray& code) {
  QByteArray record(1320, ' ');
  int k = 1;
  for (const auto& [position, width] : kPlaces) {
    const QByteArray value = k == 1 ? code : code + "-" + QByteArray::number(k);
    record.replace(position - 1, value.size(), value);
    ++k;
  }
  return record;
}

// The order is fields 2..9, the report's salesman, fields 12..17, the sub-route, then field 18 at
// 120. Fields 1, 10 and 11 are not in the block.
QString FoundBlock(const QString& code, const QString& salesman, const QString& subRoute) {
  auto f = [&](int k, int width = 20) { return Pad(code + "-" + QString::number(k), width); };
  return f(2, 50) + f(3) + f(4, 50) + f(5, 50) + f(6) + f(7) + f(8) + f(9) + Pad(salesman) + f(12) + f(13) +
         f(14) + f(15) + f(16) + f(17) + Pad(subRoute) + f(18, 120);
}

// Keeps FoundBlock's layout and widths exactly, with "N/A" in every customer field.
QString NotAvailableBlock(const QString& salesman, const QString& subRoute) {
  const QString na = QStringLiteral("N/A");
  return Pad(na, 50) + Pad(na) + Pad(na, 50) + Pad(na, 50) + Pad(na) + Pad(na) + Pad(na) + Pad(na) +
         Pad(salesman) + Pad(na) + Pad(na) + Pad(na) + Pad(na) + Pad(na) + Pad(na) + Pad(subRoute) +
         Pad(na, 120);
}

// Members are built in the header's declaration order, not this list's. invoiceCtx and ctx take
// references to members declared above them, so moving them up the header would hand them members
// not yet built. The call-cycle port given here is replaced in SetUp.
ReportWorld::ReportWorld()
    : period(TestPeriod()),
      siteCode(f.library.SiteCode()),
      invoiceCtx{*f.protocol,  openers, period,          workingDate, siteCode,
                 computerName, clock,   f.folder.path(), {}},
      ctx{*f.protocol, openers, workingDate, siteCode,
          net::LookupContext{
              h.env, moduleMap, lookupPassword, net::kCallCyclePort, net::kInventoryPort, {}}} {
  // Same password as lookupPassword.
  moduleMap[net::kCallCycleModule] = {QStringLiteral("127.0.0.1"), QStringLiteral("cc-pw"), true};
}

void ReportWorld::SetUp() {
  // The fake server's real port replaces the default one, so look-ups reach it. A port of 0 means
  // it failed to listen.
  ctx.lookups.callCyclePort = callCycle.listen();
  ASSERT_NE(ctx.lookups.callCyclePort, 0);
  // Port 0 lets each service take a free loopback port, which the client helpers read back with
  // port().
  ASSERT_TRUE(reportService.listen(0, QHostAddress::LocalHost));
  ASSERT_TRUE(transactionService.listen(0, QHostAddress::LocalHost));
  ASSERT_TRUE(invoiceService.listen(0, QHostAddress::LocalHost));
}

void ReportWorld::TearDown() {
  reportService.closeAll();
  transactionService.closeAll();
  invoiceService.closeAll();
  h.settle();
  // Fails the test if an operation is still registered after all connections have closed and the
  // harness has settled.
  EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; })) << "an operation outlived its connection";
}

std::unique_ptr<test::WireClient> ReportWorld::reportClient() {
  // A failed connection adds a non-fatal failure and returns null, so callers must check the
  // pointer.
  auto client = h.client(reportService.port());
  EXPECT_TRUE(client) << "cannot connect";
  return client;
}

std::unique_ptr<test::WireClient> ReportWorld::invoiceClient() {
  auto client = h.client(invoiceService.port());
  EXPECT_TRUE(client) << "cannot connect";
  return client;
}

std::unique_ptr<test::WireClient> ReportWorld::transactionClient() {
  auto client = h.client(transactionService.port());
  EXPECT_TRUE(client) << "cannot connect";
  return client;
}

dao::Database ReportWorld::summary() {
  // Opened and prepared only on the first call; later calls return the cached handle.
  if (summary_.isOpen()) return summary_;
  auto opened = openers.OpenFileInvoiceOnline(0);
  EXPECT_TRUE(opened.ok());
  summary_ = *opened;
  const QString site = siteCode.trimmed();
  (void)database::CreateARSummaryTable(summary_, ARSummaryTable(site));
  (void)database::CreateARCardTable(summary_, ARCardTable(site));
  return summary_;
}

void ReportWorld::addSummary(const SummaryRow& r) {
  dao::Database db = summary();
  auto rs = db.openRecordset(ARSummaryTable(siteCode.trimmed()));
  ASSERT_TRUE(rs.ok());
  Check(rs->addNew(), "addNew");
  Check(rs->setValue(QStringLiteral("OutletCode"), Text(r.outlet)), "OutletCode");
  Check(rs->setValue(QStringLiteral("SubRouteCode"), Text(r.subRoute)), "SubRouteCode");
  Check(rs->setValue(QStringLiteral("SalesmanCode"), Text(r.salesman)), "SalesmanCode");
  Check(rs->setValue(QStringLiteral("GroupProductCode"), Text(r.group)), "GroupProductCode");
  Check(rs->setValue(QStringLiteral("OutletType"), Text(r.outletType)), "OutletType");
  Check(rs->setValue(QStringLiteral("NumberOfInvoice"), dao::Value::integer(r.invoices)), "NumberOfInvoice");
  Check(rs->setValue(QStringLiteral("SalesAmount"), dao::Value::dbl(r.sales)), "SalesAmount");
  Check(rs->setValue(QStringLiteral("PaymentAmount"), dao::Value::dbl(r.payments)), "PaymentAmount");
  Check(rs->setValue(QStringLiteral("CreditNoteAmount"), dao::Value::dbl(r.creditNotes)), "CreditNoteAmount");
  Check(rs->setValue(QStringLiteral("DebetNoteAmount"), dao::Value::dbl(r.debitNotes)), "DebetNoteAmount");
  Check(rs->setValue(QStringLiteral("TaxAmount"), dao::Value::dbl(r.tax)), "TaxAmount");
  Check(rs->update(), "update");
  rs->close();
}

void ReportWorld::addCard(const CardRow& r) {
  addCardRow(ARCardTable(siteCode.trimmed()), r);
}

// Creates the pending table with the AR card layout on every call, then fills the row the same way
// as addCard.
void ReportWorld::addPending(const CardRow& r) {
  const QString table = QStringLiteral("PendingDetailARCard") + siteCode.trimmed();
  dao::Database db = summary();
  (void)database::CreateARCardTable(db, table);
  addCardRow(table, r);
}

void ReportWorld::addCardRow(const QString& table, const CardRow& r) {
  dao::Database db = summary();
  auto rs = db.openRecordset(table);
  ASSERT_TRUE(rs.ok());
  Check(rs->addNew(), "addNew");
  // The confirmation number is stored as a single-precision float: for example, 1 is stored as
  // 1.0f.
  Check(rs->setValue(QStringLiteral("ServerConfirmNumber"), dao::Value::single(static_cast<float>(r.confirmNumber))),
        "ServerConfirmNumber");
  Check(rs->setValue(QStringLiteral("DateTRN"), dao::Value::date(r.date)), "DateTRN");
  Check(rs->setValue(QStringLiteral("NumberTRN"), Text(r.number)), "NumberTRN");
  Check(rs->setValue(QStringLiteral("CustomerCode"), Text(r.customer)), "CustomerCode");
  Check(rs->setValue(QStringLiteral("TypeOfTRN"), dao::Value::integer(r.type)), "TypeOfTRN");
  Check(rs->setValue(QStringLiteral("GroupProduct"), Text(r.group)), "GroupProduct");
  Check(rs->setValue(QStringLiteral("CreditTerm"), dao::Value::integer(r.creditTerm)), "CreditTerm");
  Check(rs->setValue(QStringLiteral("SalesAmount"), dao::Value::dbl(r.sales)), "SalesAmount");
  Check(rs->setValue(QStringLiteral("TaxAmount"), dao::Value::dbl(r.tax)), "TaxAmount");
  Check(rs->setValue(QStringLiteral("PaymentAmount"), dao::Value::dbl(r.payments)), "PaymentAmount");
  Check(rs->setValue(QStringLiteral("CreditNoteAmount"), dao::Value::dbl(r.creditNotes)), "CreditNoteAmount");
  Check(rs->setValue(QStringLiteral("DebetNoteAmount"), dao::Value::dbl(r.debitNotes)), "DebetNoteAmount");
  Check(rs->setValue(QStringLiteral("GiroNumber"), Text(r.giroNumber)), "GiroNumber");
  Check(rs->setValue(QStringLiteral("GiroAccepted"), dao::Value::dbl(r.giroAccepted)), "GiroAccepted");
  // Zero dates are not written, so the column stays Null.
  if (r.giroDueDate != 0) Check(rs->setValue(QStringLiteral("GiroDueDate"), dao::Value::date(r.giroDueDate)), "due");
  if (r.paymentDate != 0) Check(rs->setValue(QStringLiteral("PaymentDate"), dao::Value::date(r.paymentDate)), "paid");
  // Unlike the required texts, which go through Text, these are written only when non-empty and
  // otherwise stay Null.
  const std::pair<const char*, QString> optional[] = {{"ReferenceNumber", r.reference},
                                                      {"SalesmanCode", r.salesman},
                                                      {"PersonInCharge", r.personInCharge},
                                                      {"DocumentName", r.documentName},
                                                      {"TaxInvoiceCode", r.taxInvoiceCode}};
  for (const auto& [column, value] : optional)
    if (!value.isEmpty()) Check(rs->setValue(QLatin1String(column), dao::Value::text(value)), column);
  Check(rs->update(), "update");
  rs->close();
}

namespace {

// Reads the column of the first row whose NumberTRN matches. It gives nullopt if the recordset
// fails to open, has no row, or cannot read the column.
std::optional<dao::Value> CardValue(dao::Database db, const QString& site, const QString& number,
                                    const QString& column) {
  auto rows =
      db.openRecordset(dao::Query(ARCardTable(site)).where("NumberTRN = ?", {dao::Value::text(number)}),
                       dao::RecordsetType::Snapshot);
  if (!rows.ok() || rows->eof()) return std::nullopt;
  auto value = rows->value(column);
  if (!value.ok()) return std::nullopt;
  return *value;
}

}  // namespace

QString ReportWorld::confirmNumberOf(const QString& number) {
  const auto value = CardValue(summary(), siteCode.trimmed(), number, QStringLiteral("ServerConfirmNumber"));
  // A missing row yields the text "<no card row>", which is then sent on as the confirmation
  // number.
  return value ? value->toTextOr() : QStringLiteral("<no card row>");
}

double ReportWorld::invoiceDateOf(const QString& number) {
  const auto value = CardValue(summary(), siteCode.trimmed(), number, QStringLiteral("DateTRN"));
  // Gives -1 when there is no row or the value does not convert.
  return value ? value->toDoubleOr(-1) : -1;
}

QByteArray ReportWorld::pay(const QString& outlet, const QString& number, double amount) {
  // The confirmation number and date come from the stored card row, so the payment names that row
  // as it is held.
  return payRow(outlet, number, amount, QStringLiteral("G1"), confirmNumberOf(number), invoiceDateOf(number));
}

QByteArray ReportWorld::payRow(const QString& outlet, const QString& number, double amount,
                               const QString& group, const QString& confirmNumber, double date,
                               const QString& reference) {
  // A 480-character record filled at 1-based places: the payment id is "PAY-<number>", the working
  // date is at 21 and 41, the amount at 301, the confirmation number at 321, the invoice date at
  // 441 and the group at 461.
  invoice::testing::FixedMessage record(480);
  record.put(1, 20, QStringLiteral("PAY-") + number)
      .put(21, 20, workingDate)
      .put(41, 20, workingDate)
      .put(61, 20, reference)
      .put(201, 20, outlet)
      .put(241, 20, number)
      .put(301, 20, amount)
      .put(321, 20, confirmNumber)
      .put(441, 20, date)
      .put(461, 20, group);
  auto client = transactionClient();
  // The missing connection has already been reported by transactionClient.
  if (!client) return "<no connection>";
  return invoice::testing::Exchange(
      *client, text::ToWire(QStringLiteral("@@SendingARPayment@@xxxxx") + record.text()));
}

void ReportWorld::serveLookups(int n) {
  // Accepts a single connection, then answers n frames on it in order.
  callCycle.accept();
  for (int k = 0; k < n; ++k) {
    callCycle.readFrame().answer([](const QByteArray& body) {
      // The asked code is read from byte 131 of the frame body and trimmed before the record is
      // built.
      return "@@FindCustomer@@" + CustomerRecord(body.mid(40 + 91).trimmed());
    });
  }
}

QStringList ReportWorld::askedCodes() const {
  QStringList codes;
  // The code text runs from byte 131 to the end of the body and is not trimmed, unlike in
  // serveLookups.
  for (const QByteArray& body : callCycle.framesReceived()) codes << QString::fromLatin1(body.mid(40 + 91));
  return codes;
}

QStringList ReportWorld::askedGroups() const {
  QStringList groups;
  for (const QByteArray& body : callCycle.framesReceived())
    groups << QString::fromLatin1(body.mid(40 + 69, 20)).trimmed();
  return groups;
}

std::vector<QByteArray> ReportWorld::collect(test::WireClient& client, const QByteArray& endToken,
                                             Answer answer) {
  std::vector<QByteArray> replies;
  for (;;) {
    const auto reply = client.nextReply();
    // If the end reply never comes, a failure is added and the replies so far are returned without
    // it, so callers that check back() also fail.
    if (!reply) {
      ADD_FAILURE() << "no end message after " << replies.size() << " replies";
      return replies;
    }
    replies.push_back(*reply);
    // The end reply is kept but not answered; each earlier reply is answered before the next one
    // is read.
    if (reply->startsWith(endToken)) return replies;
    if (answer) answer(client, *reply);
  }
}

}  // namespace si::reports::testing
