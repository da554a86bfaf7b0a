/*
 * Provides the shared helpers for the invoice database tests: a fixed accounting period, row
 * readers that key values by lower-cased column name, and the InvoiceDbTest fixture. The fixture
 * stages an invoice through the same temporary-table saves the intake steps use, then posts it
 * with PostStagedInvoice on slot 1. It also opens the summary and period-history databases and
 * names their per-site tables, which the tests use to check what posting wrote.
 */
#include "invoice_db_fixture.h"

#include "dao/query.h"
#include "dao/recordset.h"
#include "invoice/item_cost_records.h"
#include "invoice/period_log_posting.h"
#include "invoice/staging.h"
#include "dispatch/invoice_route.h"
#include "schema/layout_upgrades.h"

namespace si::invoice::testing {

database::CurrentPeriod TestPeriod() {
  database::CurrentPeriod period;
  // Week 2 and month 3 make up period code "20240302", which kPeriodCode and the log table names
  // depend on.
  period.LocalPeriodWeek = 2;
  period.LocalPeriodMonth = 3;
  period.ClosingGroupPeriodCodes = {QStringLiteral("20240301"), QStringLiteral("20240302"),
                                    QStringLiteral("20240303"), QStringLiteral("20240304"), QString()};
  return period;
}

// Returns an empty vector when the table cannot be opened, so a missing table reads as zero rows;
// a value that cannot be read is stored as a default Value.
std::vector<StoredRow> ReadRows(dao::Database& db, const QString& table) {
  std::vector<StoredRow> rows;
  auto rs = db.openRecordset(dao::Query(table), dao::RecordsetType::Snapshot);
  if (!rs.ok()) return rows;
  for (; !rs->eof(); (void)rs->moveNext()) {
    StoredRow row;
    for (const dao::Field& field : rs->fields()) {
      auto v = rs->value(field.name);
      // Keys are lower-cased so that NumberIn and TextIn find a column regardless of how the
      // layout spells it.
      row.insert(field.name.toLower(), v.ok() ? *v : dao::Value());
    }
    rows.push_back(row);
  }
  return rows;
}

double NumberIn(const StoredRow& row, const char* column) {
  // -99999 stands for a missing or non-numeric value, including Null, so tests can tell an unset
  // column from a stored 0.
  return row.value(QString::fromLatin1(column).toLower()).toDoubleOr(-99999);
}

QString TextIn(const StoredRow& row, const char* column) {
  // "<null>" marks a missing or non-text value, distinct from an empty or blank text.
  return row.value(QString::fromLatin1(column).toLower()).toTextOr(QStringLiteral("<null>"));
}

InvoiceDbTest::InvoiceDbTest()
    : siteCode(f.library.SiteCode()),
      ctx{*f.protocol, openers,         period,
          workingDate, siteCode,        computerName,
          clock,       f.folder.path(), dispatch::InvoicePostingRoute(f.folder.path())},
      intake(state.extension<IntakeSlot>()) {
  // As the server is wired: tables of older layouts are brought to the current one before use.
  schema::SetLayoutUpgrades(openers.layouts());
}

void InvoiceDbTest::stage(IntakeSlot& on, const TestInvoice& invoice) {
  // Temporary tables are cleared first, so an earlier staging on the same slot cannot leak lines
  // into this invoice.
  ClearTempInvoiceTables(on);
  auto header = SaveInvoiceHeaderToTemp(on, HeaderMessageOf(invoice));
  // The ASSERT returns from stage on the first refusal, so later lines are not staged.
  ASSERT_TRUE(header.ok()) << header.error().description.toStdString();
  for (int k = 0; k < static_cast<int>(invoice.lines.size()); ++k) {
    auto line = SaveInvoiceDetailToTemp(on, LineMessageOf(invoice, k));
    ASSERT_TRUE(line.ok()) << line.error().description.toStdString();
  }
}

PostingOutcome InvoiceDbTest::post(qint16 slotNumber, net::TransactionSlotState& on) {
  return PostStagedInvoice(ctx, slotNumber, on, on.extension<IntakeSlot>());
}

int InvoiceDbTest::postInvoice(const TestInvoice& invoice) {
  stage(invoice);
  const PostingOutcome outcome = post();
  // The check is non-fatal, so a refused posting still returns whatever confirmNumber the outcome
  // carries.
  EXPECT_EQ(outcome.kind, PostingOutcome::Kind::Posted) << outcome.error.description.toStdString();
  return outcome.confirmNumber;
}

dao::Database InvoiceDbTest::summary() {
  auto db = openers.OpenFileKartuPiutang(0);
  EXPECT_TRUE(db.ok());
  // On failure the test is marked failed and a default Database is returned, so callers continue
  // and fail on their own reads.
  return db.ok() ? *db : dao::Database();
}

dao::Database InvoiceDbTest::history() {
  auto file = openers.OpenFilePeriodLogTRN(0, database::HistoryAccess::Write);
  EXPECT_TRUE(file.ok());
  return file.ok() ? file->db : dao::Database();
}

QString InvoiceDbTest::headerLog() const {
  return PeriodLogTablesFor(QLatin1String(kPeriodCode), siteCode.trimmed()).header;
}

QString InvoiceDbTest::detailLog() const {
  return PeriodLogTablesFor(QLatin1String(kPeriodCode), siteCode.trimmed()).detail;
}

QString InvoiceDbTest::itemHPP() const {
  return ItemHPPTable(siteCode.trimmed());
}

int InvoiceDbTest::storedConfirmNumber() {
  dao::Database db = summary();
  const auto rows = ReadRows(db, QStringLiteral("ConfirmNumberTRN") + siteCode.trimmed());
  // Reads the first row only; 0 also results when the counter table does not exist, because
  // ReadRows then returns no rows.
  return rows.empty() ? 0 : static_cast<int>(NumberIn(rows.front(), "ConfirmNumber"));
}

}  // namespace si::invoice::testing
