/*
 * Builds the fixed-width commands for payments, giro registration, cancellation, denial, clearance
 * and AR-direct entries, and seeds the AR card and summary tables that those commands are checked
 * against. Record lays a Field list into a blank string, and With derives variants from the stock
 * field lists, so a test states only the fields it is about. Each command builder puts its marker
 * before a Record of that command's length. seedCard and seedSummary merge per-test changes into a
 * default row and hand it to addRow. reseed drops the tables in both databases and seeds them
 * again, and rowsOf reads a table back from either database.
 */
#include "payment_fixture.h"

#include "ar/ar_tables.h"
#include "ar/payment_log.h"
#include "dao/open_or_create.h"
#include "dao/recordset.h"
#include "database/layouts/ar_layouts.h"
#include "schema/members.h"
#include "schema/schema_files.h"
#include "text/fixed_width.h"

namespace si::dispatch::testing {

using invoice::testing::kPeriodCode;

// Positions are 1-based, so a field at 1 starts at index 0. Fields are written in list order, so
// where two overlap the later one wins. Example: Record(10, {{3, "AB", 4}}) gives two blanks, then
// "AB  " over positions 3 to 6, then four blanks.
QString Record(int length, const std::vector<Field>& fields) {
  QString record(length, QLatin1Char(' '));
  for (const Field& f : fields) {
    record.replace(f.position - 1, f.width, text::PadRight(f.text, f.width));
  }
  // left() keeps the record at exactly length characters. A width-20 field at 471 of a 480 record
  // replaces the last 10 characters with 20, and left() drops the surplus 10.
  return record.left(length);
}

// A change replaces the whole Field, width included, at every entry with the same start position;
// a change at a new position is appended. Matching is by start position only, so a change that
// overlaps a field but starts elsewhere is added, and it wins in Record because it comes later.
std::vector<Field> With(std::vector<Field> fields, const std::vector<Field>& changes) {
  for (const Field& change : changes) {
    bool replaced = false;
    for (Field& f : fields) {
      if (f.position == change.position) {
        f = change;
        replaced = true;
      }
    }
    if (!replaced) fields.push_back(change);
  }
  return fields;
}

QString PaymentWireTest::cardTable() const {
  return ar::ARCardTableName(site());
}
QString PaymentWireTest::summaryTable() const {
  return ar::ARSummaryTableName(site());
}
QString PaymentWireTest::archiveTable(const QString& year) const {
  return ar::ARCardArchiveTableName(cardTable(), year);
}
QString PaymentWireTest::paymentLog() const {
  return ar::PaymentLogTableName(QLatin1String(kPeriodCode), site());
}
QString PaymentWireTest::directLog() const {
  return QStringLiteral("InvoiceLogFilePeriod") + QLatin1String(kPeriodCode) + site();
}

void PaymentWireTest::addRow(dao::Database db, const QString& table, const Columns& columns,
                             bool summaryLayout) {
  // The lambda gives the layout for a table that has to be created; an existing table keeps its
  // own layout, which is what makeCardWithoutPaymentColumns relies on.
  auto rs = dao::openOrCreate(db, table, [&] {
    return summaryLayout ? database::CreateARSummaryTable(db, table) : database::CreateARCardTable(db, table);
  });
  // ASSERT_TRUE in a void helper returns from addRow only; the calling test goes on with the
  // failure recorded.
  ASSERT_TRUE(rs.ok()) << rs.error().description.toStdString();
  ASSERT_TRUE(rs->addNew().ok());
  for (const auto& [name, value] : columns) {
    auto set = rs->setValue(QString::fromLatin1(name), value);
    ASSERT_TRUE(set.ok()) << name << ": " << set.error().description.toStdString();
  }
  auto updated = rs->update();
  ASSERT_TRUE(updated.ok()) << updated.error().description.toStdString();
}

namespace {

using Columns = std::vector<std::pair<const char*, dao::Value>>;

// Names are compared by their characters through QByteArray, not by pointer. A matching change
// overwrites only the value, and a new name is appended.
Columns Merge(Columns base, const Columns& changes) {
  for (const auto& change : changes) {
    bool replaced = false;
    for (auto& column : base) {
      if (QByteArray(column.first) == QByteArray(change.first)) {
        column.second = change.second;
        replaced = true;
      }
    }
    if (!replaced) base.push_back(change);
  }
  return base;
}

dao::Value T(const char* text) {
  return dao::Value::text(QString::fromLatin1(text));
}
dao::Value D(double x) {
  return dao::Value::dbl(x);
}

}  // namespace

// The default row of the seeded invoice. A second call with no changes adds an identical row.
void PaymentWireTest::seedCard(const Columns& changes) {
  addRow(summary(), cardTable(),
         Merge({{"ServerConfirmNumber", dao::Value::single(7)},
                {"DateTRN", dao::Value::date(45300)},
                {"CustomerCode", T("C1")},
                {"NumberTRN", T("INV1")},
                {"TypeOfTRN", dao::Value::integer(9)},
                {"ReferenceNumber", T("R0")},
                {"SalesAmount", D(1000)},
                {"TaxAmount", D(100)},
                {"PaymentAmount", D(300)},
                {"CreditNoteAmount", D(0)},
                {"DebetNoteAmount", D(0)},
                {"CreditTerm", dao::Value::integer(30)},
                {"GroupProduct", T("G1")},
                {"GiroAccepted", D(0)},
                {"GiroNumber", T(" ")},
                {"GiroDueDate", dao::Value::date(45300)}},
               changes));
}

// Passes true so that a missing table gets the summary layout. The default amounts match the
// seeded card row.
void PaymentWireTest::seedSummary(const Columns& changes) {
  addRow(summary(), summaryTable(),
         Merge({{"OutletCode", T("C1")},
                {"SubRouteCode", T("SR1")},
                {"SalesmanCode", T("S01")},
                {"GroupProductCode", T("G1")},
                {"NumberOfInvoice", dao::Value::integer(1)},
                {"SalesAmount", D(1000)},
                {"PaymentAmount", D(300)},
                {"CreditNoteAmount", D(0)},
                {"DebetNoteAmount", D(0)},
                {"TaxAmount", D(100)},
                {"OutletType", T("RETAIL")}},
               changes),
         true);
}

// The table is created first with the old layout so that addRow finds it and uses it. The row sets
// only columns that the old layout still has.
void PaymentWireTest::makeCardWithoutPaymentColumns() {
  const database::TableLayout old =
      schema::test::OldLayout(database::ARCardLayout(), {&schema::PaymentColumnsMember()});
  dao::Database db = summary();
  ASSERT_TRUE(database::CreateTable(db, cardTable(), old).ok());
  addRow(db, cardTable(),
         {{"ServerConfirmNumber", dao::Value::single(3)},
          {"DateTRN", dao::Value::date(45290)},
          {"CustomerCode", T("C1")},
          {"NumberTRN", T("OLD1")},
          {"TypeOfTRN", dao::Value::integer(9)},
          {"SalesAmount", D(500)}});
  // The server meets the card as it starts: the slots open their files anew.
  openers.CloseAll();
}

// Drop results are ignored because a table may not exist yet. Afterwards the archive and payment
// log are empty, and the card and summary hold only their default rows.
void PaymentWireTest::reseed() {
  (void)summary().dropTable(cardTable());
  (void)summary().dropTable(summaryTable());
  (void)history().dropTable(archiveTable());
  (void)history().dropTable(paymentLog());
  seedCard();
  seedSummary();
}

// With the default width of 20, fields sit every 20 positions up to 461 and end at 480, the length
// PaymentCommand uses. Positions 261, 281 and 421 hold 1100, 800 and 700: 1000 sales plus 100 tax,
// less the 300 already paid, leaves 800, and this payment of 100 leaves 700.
std::vector<Field> PaymentWireTest::PaymentFields() {
  return {{1, "PAY1"},   {21, "45357"}, {41, "45350"},  {61, "REF9"},  {81, "COLL"},
          {201, "C1"},   {221, "5000"}, {241, "INV1"},  {261, "1100"}, {281, "800"},
          {301, "100"},  {321, "7"},    {341, "DOCN"},  {361, "NOTE"}, {381, "RETAIL"},
          {401, "9000"}, {421, "700"},  {441, "45300"}, {461, "G1"}};
}

QByteArray PaymentWireTest::PaymentCommand(const std::vector<Field>& fields) {
  return "@@SendingARPayment@@xxxxx" + Record(480, fields).toLatin1();
}

std::vector<Field> PaymentWireTest::RegistrationFields() {
  return {{21, "45357"}, {61, "C1"}, {131, "GIRO1"}, {151, "45400"}, {171, "300"},
          {191, "INV1"}, {231, "7"}, {251, "G1"},    {271, "45300"}};
}

std::vector<Field> PaymentWireTest::CancelFields() {
  return {{61, "C1"}, {121, "100"}, {141, "INV1"}, {181, "G1"}, {201, "7"}};
}

std::vector<Field> PaymentWireTest::ClearanceFields() {
  return {{1, "INV1"},   {21, "45300"},   {41, "100"},    {61, "G1"},    {81, "C1"},
          {101, "7"},    {121, "REFL"},   {141, "45350"}, {161, "REFC"}, {201, "NOTE"},
          {241, "DOCN"}, {261, "RETAIL"}, {281, "800"},   {301, "COLL"}, {321, "42"}};
}

QByteArray PaymentWireTest::RegistrationCommand(const std::vector<Field>& fields) {
  return "@@SendingARGiroPayment@@xxxxx" + Record(300, fields).toLatin1();
}
QByteArray PaymentWireTest::CancelCommand(const std::vector<Field>& fields) {
  return "@@chequebilyetgirocancellation@@" + Record(220, fields).toLatin1();
}
QByteArray PaymentWireTest::DenyCommand(const std::vector<Field>& fields) {
  return "@@denychequebilyetgiro@@" + Record(220, fields).toLatin1();
}
QByteArray PaymentWireTest::ClearanceCommand(const std::vector<Field>& fields) {
  return "@@SendingGiroToClearanceAR@@" + Record(340, fields).toLatin1();
}

// The field at 201 is 100 wide, so it covers 201 to 300 and the next one starts at 301. The last
// field, at 481, ends at 500, the length DirectCommand uses.
std::vector<Field> PaymentWireTest::DirectFields() {
  return {{1, "45357"},         {21, "AD1"},  {41, "DUAL1"}, {61, "C2"},    {81, "x"},
          {101, "RETAIL"},      {121, "SR2"}, {141, "30"},   {161, "2500"}, {181, "S02"},
          {201, "HX0001", 100}, {301, "3"},   {321, "1"},    {341, "30"},   {361, "1100"},
          {381, "50"},          {401, "200"}, {421, "30"},   {441, "100"},  {461, "5"},
          {481, "G2"}};
}

QByteArray PaymentWireTest::DirectCommand(const std::vector<Field>& fields) {
  return "@@SendingARDirectToARCard@@Direct" + Record(500, fields).toLatin1();
}

// The history database holds the archive and payment log; the summary database holds the card and
// summary tables.
std::vector<StoredRow> PaymentWireTest::rowsOf(const QString& table, bool historyFile) {
  dao::Database db = historyFile ? history() : summary();
  return invoice::testing::ReadRows(db, table);
}

}  // namespace si::dispatch::testing
