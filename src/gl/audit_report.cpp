/*
 * Saves the audit grid rows that are flagged for review into a table of a local database file
 * under the program folder. SaveScreenAudit creates the file when it is absent, then drops and
 * recreates the report table. Inside one transaction it writes each review entry's document rows
 * through StoreRow. Any failure rolls back, reports the error's description and gives zero
 * records. AuditReportSavedText and AuditReportFailedText supply the message for each outcome.
 */
#include "gl/audit_report.h"

#include <QFile>

#include <cmath>
#include <optional>

#include "dao/database.h"
#include "dao/engine.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "dao/transaction.h"
#include "dao/workspace.h"
#include "platform/file_names.h"
#include "text/display_format.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::gl {

namespace {

// The locale string passed when the database file is created.
const QString kLocale = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");

// The seven categories' field stems, in grid order from column 3.
const char* const kCategoryStems[] = {"AR", "SALES", "PercentDiscount", "TAX", "ExtraDiscount", "COGS", "BONUS"};

// The table has an auto-number, Seq, two 20-character texts, and then three doubles per category,
// such as ARFromKEMB, ARFromGLSV and ARVariance. It gets four single-field indexes.
dao::Status CreateAuditReportTable(dao::Database& db, const QString& name) {
  dao::TableDef def = db.createTableDef(name);
  def.createField(QStringLiteral("AutoNumber"), dao::FieldType::Long).autoIncrement = true;
  def.createField(QStringLiteral("Seq"), dao::FieldType::Long);
  def.createField(QStringLiteral("TransactionNumber"), dao::FieldType::Text, 20).allowZeroLength = true;
  def.createField(QStringLiteral("ItemCode"), dao::FieldType::Text, 20).allowZeroLength = true;
  for (const char* stem : kCategoryStems) {
    for (const char* side : {"FromKEMB", "FromGLSV", "Variance"}) {
      def.createField(QLatin1String(stem) + QLatin1String(side), dao::FieldType::Double);
    }
  }
  // The table must be appended before its indexes; a failure at either step returns that status.
  if (dao::Status appended = def.append(); !appended.ok()) return appended;
  const std::pair<const char*, const char*> indexes[] = {
      {"Ndex", "AutoNumber"}, {"Ndex1", "Seq"}, {"Ndex2", "TransactionNumber"}, {"Ndex3", "ItemCode"}};
  for (const auto& [index, field] : indexes) {
    dao::Index ix = def.createIndex(QLatin1String(index));
    ix.addField(QLatin1String(field));
    if (dao::Status added = def.appendIndex(ix); !added.ok()) return added;
  }
  return {};
}

// When text::AmountValue gives no value, for example for a blank cell, the field is stored as Null
// instead of 0.
dao::Value AmountOrNull(const QString& text) {
  const std::optional<double> value = text::AmountValue(text);
  return value ? dao::Value::dbl(*value) : dao::Value::null();
}

// One record of a grid row. A field whose value does not fit stays empty, as the save goes on.
dao::Status StoreRow(dao::Recordset& rs, const AuditGrid& grid, int row) {
  if (dao::Status added = rs.addNew(); !added.ok()) return added;
  const QString seq = text::Trim(grid.text(row, kSeqColumn));
  (void)rs.setValue(QStringLiteral("Seq"),
                    seq.isEmpty() ? dao::Value::null() : dao::Value::dbl(std::trunc(text::ParseNumber(seq))));
  (void)rs.setValue(QStringLiteral("TransactionNumber"), dao::Value::text(grid.text(row, kDocumentColumn)));
  (void)rs.setValue(QStringLiteral("ItemCode"), dao::Value::text(grid.text(row, kItemColumn)));
  // The pairs start at column 3, with KEMB in the first column and GLSV in the next, in
  // kCategoryStems order.
  int column = kARColumn;
  for (const char* stem : kCategoryStems) {
    const dao::Value kemb = AmountOrNull(grid.text(row, column));
    const dao::Value glsv = AmountOrNull(grid.text(row, column + 1));
    (void)rs.setValue(QLatin1String(stem) + QLatin1String("FromKEMB"), kemb);
    (void)rs.setValue(QLatin1String(stem) + QLatin1String("FromGLSV"), glsv);
    // Variance compares magnitudes. For example, KEMB -150 and GLSV 100 give |150 - 100| = 50. It
    // is Null when either side is Null.
    const dao::Value variance =
        kemb.isNull() || glsv.isNull()
            ? dao::Value::null()
            : dao::Value::dbl(std::fabs(std::fabs(kemb.rawReal()) - std::fabs(glsv.rawReal())));
    (void)rs.setValue(QLatin1String(stem) + QLatin1String("Variance"), variance);
    column += 2;
  }
  return rs.update();
}

}  // namespace

QString AuditReportSavedText() {
  return QStringLiteral("Document(s) to Review had been successfully saved.");
}

QString AuditReportFailedText(const QString& failure) {
  return QStringLiteral("Document(s) to Review could not be saved.\r\n\r\n") + failure;
}

AuditReportSave SaveScreenAudit(dao::Engine& engine, const QString& programFolder, const AuditGrid& grid,
                                const ReviewList& review) {
  AuditReportSave save;
  const QString path = platform::ResolveUnder(programFolder, kAuditReportFile);
  // A failed creation is not reported here; openDatabase's error then describes it.
  if (!QFile::exists(path)) {
    auto created = engine.defaultWorkspace().createDatabase(path, kLocale, QString());
    if (created.ok()) created->close();
  }
  auto db = engine.defaultWorkspace().openDatabase(path, dao::OpenMode::Shared, QString());
  if (!db.ok()) {
    save.failure = db.error().description;
    return save;
  }
  // The table of the previous save goes; a missing one is nothing to drop.
  (void)db->dropTable(kAuditReportTable);
  if (dao::Status made = CreateAuditReportTable(*db, kAuditReportTable); !made.ok()) {
    save.failure = made.error().description;
    db->close();
    return save;
  }
  auto rs = db->openRecordset(kAuditReportTable);
  // Both the recordset and the transaction must open. Otherwise the first error is reported and
  // nothing is written.
  auto transaction = db->beginTransaction();
  if (!rs.ok() || !transaction.ok()) {
    save.failure = !rs.ok() ? rs.error().description : transaction.error().description;
    db->close();
    return save;
  }
  for (const QString& entry : review.entries()) {
    const std::optional<int> flagged = ReviewList::RowOf(entry);
    // Entries without a readable row, or pointing outside the data rows, are skipped.
    if (!flagged || *flagged < kFirstDataRow || *flagged >= grid.rows()) continue;
    // Walks back to the document's first row, the one with a Seq. It then stores forward while the
    // item code is filled, stopping before the grid's last row. For example, flagged row 7 in a
    // document whose Seq is on row 5 stores rows 5, 6, 7 and so on.
    int row = *flagged;
    while (row > kFirstDataRow && text::Trim(grid.text(row, kSeqColumn)).isEmpty()) --row;
    for (; row < grid.rows() - 1 && !text::Trim(grid.text(row, kItemColumn)).isEmpty(); ++row) {
      if (dao::Status stored = StoreRow(*rs, grid, row); !stored.ok()) {
        save.failure = stored.error().description;
        break;
      }
      ++save.records;
    }
    // The first failed record ends the whole save.
    if (!save.ok()) break;
  }
  rs->close();
  if (save.ok()) {
    if (dao::Status committed = transaction->commit(); !committed.ok()) save.failure = committed.error().description;
  } else {
    transaction->rollback();
  }
  // A failed save reports no records, since the rollback discards the ones already added.
  if (!save.ok()) save.records = 0;
  db->close();
  return save;
}

}  // namespace si::gl
