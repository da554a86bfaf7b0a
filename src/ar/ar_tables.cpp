/*
 * Shared helpers for the AR postings. They build table names from the site suffix, slot or year,
 * and normalise texts, keys, numbers and invoice counts. They also write columns while tolerating
 * optional ones an older layout lacks. They find, or create, the summary row of an outlet and
 * product group; EditSummaryRow builds on that by editing the first match or adding a zeroed row
 * that the caller finishes.
 */
#include "ar/ar_tables.h"

#include "dao/query.h"
#include "database/layouts/ar_layouts.h"
#include "text/fixed_width.h"
#include "text/money.h"

namespace si::ar {

QString ImportPendingTableName(const QString& siteSuffix) {
  // The suffix is trimmed, so blanks around the site code never reach the table name.
  return QStringLiteral("ImportPending") + siteSuffix.trimmed();
}

QString ARCardArchiveTableName(const QString& arCardTable, const QString& year) {
  return arCardTable + QStringLiteral("Year") + year;
}

QString StagedHeaderTableName(int slot) {
  // Example: slot 3 gives "tmpInvoiceHeader3".
  return QStringLiteral("tmpInvoiceHeader") + QString::number(slot);
}

dao::Value StoredText(const dao::Value& value) {
  const QString text = value.toTextOr();
  // Only an empty text becomes one blank; a text of blanks is kept as is, unlike KeyText, which
  // trims first.
  return text.isEmpty() ? dao::Value::text(QStringLiteral(" ")) : dao::Value::text(text);
}

QString KeyText(const dao::Value& value) {
  const QString text = si::text::Trim(value.toTextOr());
  // Example: "  " trims to nothing and becomes " ", while " A1 " becomes "A1".
  return text.isEmpty() ? QStringLiteral(" ") : text;
}

double NumberOr0(const dao::Value& value) {
  return value.toDoubleOr(0);
}

dao::Result<qint64> InvoiceCountOf(const dao::Value& value) {
  // Null counts as 0. A failed conversion keeps its error code and number, and the message names
  // the stored value.
  if (value.isNull()) return qint64{0};
  dao::Result<qint32> count = value.toLong();
  if (count.ok()) return qint64{*count};
  return dao::makeError(
      count.error().code, count.error().number,
      QStringLiteral("The AR summary row counts %1 invoices.").arg(value.toTextOr(QString())));
}

dao::Status SetOptionalColumn(dao::Recordset& rs, const QString& field, const dao::Value& value) {
  dao::Status set = rs.setValue(field, value);
  // Only a missing column is ignored; a type or other refusal is still returned.
  if (!set.ok() && set.error().code == dao::ErrorCode::NoSuchField) return {};
  return set;
}

dao::Status SetReceivedDivision(dao::Recordset& log, const QString& division) {
  // The division is stored untrimmed; only an empty one becomes one blank.
  return SetOptionalColumn(log, QStringLiteral("Division"),
                           dao::Value::text(division.isEmpty() ? QStringLiteral(" ") : division));
}

dao::Status SetColumns(dao::Recordset& rs, std::initializer_list<ColumnValue> columns) {
  for (const ColumnValue& column : columns) {
    // It stops at the first refusal; columns already written stay set on the row.
    if (dao::Status s = rs.setValue(QString::fromLatin1(column.name), column.value); !s) return s;
  }
  return {};
}

dao::Status AddTo(dao::Recordset& row, const char* field, double amount) {
  dao::Result<dao::Value> current = row.value(QString::fromLatin1(field));
  if (!current) return current.error();
  // Example: a Null column plus 12.5 stores 12.5.
  return row.setValue(QString::fromLatin1(field),
                      dao::Value::dbl(si::text::Cents(NumberOr0(*current) + amount)));
}

dao::Result<dao::Recordset> SummaryRowCreatingTable(dao::Database& summaryDb, const QString& table,
                                                    const dao::Value& outletCode,
                                                    const dao::Value& groupProduct) {
  const auto select = [&] {
    return summaryDb.openRecordset(
        dao::Query(table)
            .where("OutletCode = ? And GroupProductCode = ?", {outletCode, groupProduct})
            .firstRow(),
        dao::RecordsetType::Dynaset);
  };
  dao::Result<dao::Recordset> row = select();
  // The table is created and selected again only once; an error on the second select is returned
  // as it is.
  if (!row && row.error().code == dao::ErrorCode::NoSuchTable) {
    if (dao::Status created = database::CreateARSummaryTable(summaryDb, table); !created) return created.error();
    row = select();
  }
  return row;
}

dao::Result<dao::Recordset> EditSummaryRow(dao::Database& summaryDb, const QString& table,
                                           const dao::Value& outlet, const dao::Value& group) {
  dao::Result<dao::Recordset> row = SummaryRowCreatingTable(summaryDb, table, outlet, group);
  if (!row) return row.error();
  // An existing row is put in edit mode and returned without its values changing.
  if (!row->eof()) {
    if (dao::Status s = row->edit(); !s) return s.error();
    return row;
  }
  if (dao::Status s = row->addNew(); !s) return s.error();
  if (dao::Status s = SetColumns(*row, {{"NumberOfInvoice", dao::Value::integer(0)},
                                        {"SalesAmount", dao::Value::dbl(0)},
                                        {"PaymentAmount", dao::Value::dbl(0)},
                                        {"CreditNoteAmount", dao::Value::dbl(0)},
                                        {"DebetNoteAmount", dao::Value::dbl(0)},
                                        {"TaxAmount", dao::Value::dbl(0)},
                                        {"GroupProductCode", group}});
      !s) {
    // The half-filled new row is discarded before the error returns, so the recordset is not left
    // in add mode.
    row->cancelUpdate();
    return s.error();
  }
  return row;
}

}  // namespace si::ar
