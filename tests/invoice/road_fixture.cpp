/*
 * Builds the invoices and lines the road tests post, and reads back what posting leaves.
 * RoadInvoice and RoadLine fill a fixed header and line defaults that the cases then change. Each
 * row reader opens the summary or history file and returns every row of one table through
 * ReadRows. allStatistics and everything gather these into maps keyed by table name, so a test can
 * take one before an invoice and compare it with one after. errorRecord and slotState read back,
 * for a slot, its error file in the test folder and the service's state for it.
 */
#include "road_fixture.h"

#include <QDir>
#include <QFile>

#include "ar/ar_tables.h"
#include "dao/tabledef.h"
#include "invoice/item_cost_records.h"
#include "text/fixed_width.h"

namespace si::invoice::testing {

void MakeLog(dao::Database db, const QString& table, const database::TableLayout& layout) {
  ASSERT_TRUE(database::CreateTable(db, table, layout).ok());
}

// A log of its usual layout that stores a value of `column` only once.
void MakeLogWithUniqueColumn(dao::Database db, const QString& table, const database::TableLayout& layout,
                             const char* column) {
  MakeLog(db, table, layout);
  auto def = db.tableDef(table);
  ASSERT_TRUE(def.ok());
  // A unique index on the one column makes the log refuse a second row with the same value, which
  // lets a test fail that log's posting.
  dao::Index once = def->createIndex(QStringLiteral("Once"));
  once.unique = true;
  once.addField(QLatin1String(column));
  ASSERT_TRUE(def->appendIndex(once).ok());
}

namespace {

QString Padded(const QString& text, int width) {
  return text::PadRight(text, width);
}

std::vector<StoredRow> RowsOf(dao::Database db, const QString& table) {
  return ReadRows(db, table);
}

}  // namespace

TestInvoice RoadInvoice(const QString& number, std::vector<TestLine> lines) {
  TestInvoice invoice;
  invoice.number = number;
  invoice.paymentMethod = 1;
  invoice.reference = QStringLiteral("REF1");
  invoice.subRoute = QStringLiteral("SR1");
  // Three pairs, each a code followed by a level name padded to 12 characters.
  invoice.hierarchie = QStringLiteral("HX0001") + Padded(QStringLiteral("L0"), 12) +
                       QStringLiteral("HX0002") + Padded(QStringLiteral("L1"), 12) +
                       QStringLiteral("HX0003") + Padded(QStringLiteral("L2"), 12);
  // Five fields of 20 characters, 100 in all; the first field, AR1, is the one a statistics case
  // overwrites with 20 letters.
  invoice.geoHierarchie = Padded(QStringLiteral("AR1"), 20) + Padded(QStringLiteral("DP1"), 20) +
                          Padded(QStringLiteral("SP1"), 20) + Padded(QStringLiteral("RT1"), 20) +
                          Padded(QStringLiteral("GEO-TAIL"), 20);
  invoice.companyTaxCode = QStringLiteral("TX1");
  invoice.companyTaxNumber = QStringLiteral("0001");
  invoice.lines = std::move(lines);
  return invoice;
}

TestLine RoadLine(const QString& item, double quantity, int unitsPerPackage, double price, double tax,
                  double cogs) {
  TestLine line;
  line.item = item;
  line.quantity = quantity;
  line.unitsPerPackage = unitsPerPackage;
  line.price = price;
  line.tax = tax;
  line.cogs = cogs;
  line.principal = QStringLiteral("P1");
  return line;
}

std::vector<StoredRow> InvoiceRoadTest::cardRows() {
  return RowsOf(summary(), ar::ARCardTableName(siteCode.trimmed()));
}

std::vector<StoredRow> InvoiceRoadTest::summaryRows() {
  return RowsOf(summary(), ar::ARSummaryTableName(siteCode.trimmed()));
}

std::vector<StoredRow> InvoiceRoadTest::costRows() {
  return RowsOf(summary(), itemHPP());
}

std::vector<StoredRow> InvoiceRoadTest::periodRows(statistics::SalesDataKind kind) {
  return RowsOf(history(), statistics::PeriodTableName(kind, QLatin1String(kPeriodCode)));
}

std::vector<StoredRow> InvoiceRoadTest::yearRows(statistics::SalesDataKind kind) {
  // The year is fixed at "2024", matching the invoices these tests post.
  return RowsOf(history(), statistics::YearTableName(kind, QStringLiteral("2024")));
}

std::vector<StoredRow> InvoiceRoadTest::yearRows(const QString& year, const QString& table) {
  auto file = openers.OpenFileHistoryOfYear(year, database::YearFilePurpose::Read);
  // Empty both when the opener fails and when it finds no file for the year.
  if (!file.ok() || !file->has_value()) return {};
  return RowsOf(**file, table);
}

std::map<QString, std::vector<StoredRow>> InvoiceRoadTest::allStatistics() {
  std::map<QString, std::vector<StoredRow>> all;
  for (statistics::SalesDataKind kind : statistics::kSalesDataKinds) {
    all[statistics::PeriodTableName(kind, QLatin1String(kPeriodCode))] = periodRows(kind);
    // Two entries per kind, the period table and the year table, each keyed by its table name.
    all[statistics::YearTableName(kind, QStringLiteral("2024"))] = yearRows(kind);
  }
  return all;
}

std::map<QString, std::vector<StoredRow>> InvoiceRoadTest::everything() {
  std::map<QString, std::vector<StoredRow>> all;
  const std::pair<QString, dao::Database> files[] = {{QStringLiteral("summary"), summary()},
                                                     {QStringLiteral("history"), history()}};
  // Each pair is copied into file and db; the summary file's tables come first, then the history
  // file's.
  for (auto [file, db] : files) {
    const auto names = db.tableNames();
    EXPECT_TRUE(names.ok());
    // A file whose table names cannot be read is recorded as a failure and skipped, so its tables
    // are missing from the map.
    if (!names.ok()) continue;
    // Keys are "summary/<table>" or "history/<table>", so equal table names in both files stay
    // apart.
    for (const QString& table : *names) all[file + QLatin1Char('/') + table] = ReadRows(db, table);
  }
  return all;
}

QString InvoiceRoadTest::errorRecord(int slot) const {
  // Slot 1 reads "ErrorRecord1" in the test folder; a file that cannot be opened gives an empty
  // string.
  QFile file(QDir(f.folder.path()).filePath(QStringLiteral("ErrorRecord") + QString::number(slot)));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.readAll());
}

net::TransactionSlotState& InvoiceRoadTest::slotState(int slot) {
  // The slot number is narrowed to qint16 for the service's lookup, and the returned state is cast
  // to TransactionSlotState.
  return static_cast<net::TransactionSlotState&>(service.slots().state(static_cast<qint16>(slot)));
}

}  // namespace si::invoice::testing
