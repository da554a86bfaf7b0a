/*
 * Adds a staged credit-sale invoice to the AR summary. It reads the slot's staged header, selects
 * the outlet and product-group rows (creating the summary table if needed), and edits the existing
 * row or adds a zeroed one. It then raises NumberOfInvoice, sets the outlet's codes, adds the
 * invoice's tax and sales totals, and stores the row with update().
 */
#include "ar/ar_summary_posting.h"

#include "ar/ar_tables.h"
#include "ar/staged_header.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "database/layouts/ar_layouts.h"
#include "text/money.h"

namespace si::ar {

namespace {

// Opens every matching row as a dynaset. If the table does not exist, it creates it once and
// selects again.
dao::Result<dao::Recordset> SelectSummaryRow(dao::Database& summaryDb, const QString& table,
                                             const QString& outlet, const QString& group) {
  const auto select = [&] {
    return summaryDb.openRecordset(
        dao::Query(table).where("OutletCode = ? And GroupProductCode = ?",
                                {dao::Value::text(outlet), dao::Value::text(group)}),
        dao::RecordsetType::Dynaset);
  };
  dao::Result<dao::Recordset> rs = select();
  // Any error other than a missing table is returned unchanged, with no attempt to create the
  // table.
  if (rs || rs.error().code != dao::ErrorCode::NoSuchTable) return rs;
  if (dao::Status created = database::CreateARSummaryTable(summaryDb, table); !created)
    return created.error();
  return select();
}

// A Null current value counts as 0, and the sum is stored to the cent.
dao::Status AddTo(dao::Recordset& row, const QString& field, double amount) {
  dao::Result<dao::Value> current = row.value(field);
  if (!current) return current.error();
  return row.setValue(field, dao::Value::dbl(text::Cents(NumberOr0(*current) + amount)));
}

}  // namespace

dao::Status PostInvoiceToARSummary(dao::Database& summaryDb, int slot, const QString& siteSuffix) {
  dao::Result<StagedHeader> header = ReadStagedHeader(summaryDb, slot);
  if (!header) return header.error();

  const QString outlet = KeyText(header->OutletCode);
  const QString group = KeyText(header->GroupProduct);
  dao::Result<dao::Recordset> row =
      SelectSummaryRow(summaryDb, ARSummaryTableName(siteSuffix), outlet, group);
  if (!row) return row.error();
  // A positive count means a row exists and is edited in place; otherwise a new row is added.
  dao::Result<qint64> count = row->recordCount();
  if (!count) return count.error();

  if (*count > 0) {
    if (dao::Status s = row->edit(); !s) return s;
  } else {
    if (dao::Status s = row->addNew(); !s) return s;
    // A new row starts with a count of 0 and zero amounts, so the count and AddTo below start from
    // 0.
    if (dao::Status s = row->setValue(QStringLiteral("NumberOfInvoice"), dao::Value::integer(0)); !s)
      return s;
    for (const char* amount :
         {"PaymentAmount", "CreditNoteAmount", "DebetNoteAmount", "TaxAmount", "SalesAmount"}) {
      if (dao::Status s = row->setValue(QString::fromLatin1(amount), dao::Value::dbl(0)); !s) return s;
    }
    if (dao::Status s = row->setValue(QStringLiteral("GroupProductCode"), dao::Value::text(group)); !s)
      return s;
  }

  // A Null or non-numeric Installment reads as 0, which counts as a single invoice.
  const qint64 installment = header->Installment.isNull() ? 0 : header->Installment.toLongOr(0);
  dao::Result<dao::Value> invoices = row->value(QStringLiteral("NumberOfInvoice"));
  if (!invoices) return invoices.error();
  // A stored count that is not a 32-bit whole number fails the posting rather than restarting at
  // 0.
  const dao::Result<qint64> held = InvoiceCountOf(*invoices);
  if (!held) return held.error();
  // Example: 3 invoices held with Installment 4 gives 7; with Installment 0 it gives 4.
  const qint64 newCount = *held + (installment > 0 ? installment : 1);

  struct Column {
    const char* name;
    dao::Value value;
  };
  const Column columns[] = {
      {"OutletCode", dao::Value::text(outlet)},
      {"SubRouteCode", dao::Value::text(KeyText(header->UnderSubRoute))},
      {"SalesmanCode", dao::Value::text(KeyText(header->SalesmanCode))},
      {"NumberOfInvoice", dao::Value::integer(newCount)},
  };
  for (const Column& column : columns) {
    if (dao::Status s = row->setValue(QString::fromLatin1(column.name), column.value); !s) return s;
  }
  // The amounts the card rows were made from, so the row grows by what the card holds.
  const InvoiceTotals totals = TotalsOf(*header);
  if (dao::Status s = AddTo(*row, QStringLiteral("TaxAmount"), totals.tax); !s) return s;
  if (dao::Status s = AddTo(*row, QStringLiteral("SalesAmount"), totals.sales); !s) return s;
  if (dao::Status s = row->setValue(QStringLiteral("OutletType"), StoredText(header->OutletType)); !s)
    return s;
  // One update() stores both an edited row and a new one.
  return row->update();
}

}  // namespace si::ar
