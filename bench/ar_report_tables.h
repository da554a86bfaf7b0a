#pragma once

// The AR summary and card tables the report benchmarks fill: one summary row an outlet, the card rows
// each benchmark needs.

#include <QString>

#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/resume.h"
#include "dao/transaction.h"
#include "database/layouts/ar_layouts.h"
#include "reports/ar_reports.h"

namespace si::bench {

struct SummaryAmounts {
  double sales = 0;
  double payment = 0;
  double creditNote = 0;
  double debetNote = 0;
  double tax = 0;
};

// Outlet k's summary row of product group G1: sub-route "SR" k % 50, salesman "S" k % 20, retail.
inline void AddSummaryRow(dao::Recordset& summary, dao::Resume& r, const QString& outlet, int k, int invoices,
                          const SummaryAmounts& amounts) {
  r(summary.addNew());
  r(summary.setValue(QStringLiteral("OutletCode"), dao::Value::text(outlet)));
  r(summary.setValue(QStringLiteral("SubRouteCode"), dao::Value::text(QStringLiteral("SR%1").arg(k % 50))));
  r(summary.setValue(QStringLiteral("SalesmanCode"), dao::Value::text(QStringLiteral("S%1").arg(k % 20))));
  r(summary.setValue(QStringLiteral("GroupProductCode"), dao::Value::text(QStringLiteral("G1"))));
  r(summary.setValue(QStringLiteral("OutletType"), dao::Value::text(QStringLiteral("RETAIL"))));
  r(summary.setValue(QStringLiteral("NumberOfInvoice"), dao::Value::integer(invoices)));
  r(summary.setValue(QStringLiteral("SalesAmount"), dao::Value::dbl(amounts.sales)));
  r(summary.setValue(QStringLiteral("PaymentAmount"), dao::Value::dbl(amounts.payment)));
  r(summary.setValue(QStringLiteral("CreditNoteAmount"), dao::Value::dbl(amounts.creditNote)));
  r(summary.setValue(QStringLiteral("DebetNoteAmount"), dao::Value::dbl(amounts.debetNote)));
  r(summary.setValue(QStringLiteral("TaxAmount"), dao::Value::dbl(amounts.tax)));
  r(summary.update());
}

// Creates the site's AR summary and card tables and fills them in one transaction: `fill(k, outlet,
// summary, card, r)` adds the rows of outlet k, whose code is "O" and seven digits.
template <class Fill>
bool FillARTables(dao::Database& db, const QString& site, int outlets, Fill fill) {
  if (!database::CreateARSummaryTable(db, reports::ARSummaryTable(site)).ok()) return false;
  if (!database::CreateARCardTable(db, reports::ARCardTable(site)).ok()) return false;
  auto transaction = db.beginTransaction();
  if (!transaction.ok()) return false;
  auto summary = db.openRecordset(reports::ARSummaryTable(site));
  auto card = db.openRecordset(reports::ARCardTable(site));
  if (!summary.ok() || !card.ok()) return false;
  dao::Resume r;
  for (int k = 0; k < outlets; ++k) {
    fill(k, QStringLiteral("O%1").arg(k, 7, 10, QChar('0')), *summary, *card, r);
  }
  summary->close();
  card->close();
  return !r.failed() && transaction->commit().ok();
}

}  // namespace si::bench
