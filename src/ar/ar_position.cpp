/*
 * Answers read-only questions about what a customer owes. TotalInvoicePosition walks the AR card
 * rows of TypeOfTRN 9 or 16 for a customer and product group, sorts each into overdue or other by
 * its due date, and sums OpenBalanceOf. OutletGroupARBalance reads the first matching AR summary
 * row. Both compare key texts trimmed as the summary stores them and treat a missing table as
 * nothing owed.
 */
#include "ar/ar_position.h"

#include "ar/ar_tables.h"
#include "ar/invoice_lookup.h"
#include "ar/slot_files.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "text/money.h"

namespace si::ar {

namespace {

// The signed amounts of an OpenBalance.
struct Term {
  const char* column;
  double sign;
};
// OpenBalance = sales + tax + debit notes − payments − credit notes.
constexpr Term kBalanceTerms[] = {{"SalesAmount", 1},
                                  {"TaxAmount", 1},
                                  {"DebetNoteAmount", 1},
                                  {"PaymentAmount", -1},
                                  {"CreditNoteAmount", -1}};

// To the cent: a settled row's balance is 0, never the residue of adding its binary amounts.
dao::Result<double> OpenBalanceOf(const dao::Recordset& row) {
  double balance = 0;
  for (const Term& term : kBalanceTerms) {
    dao::Result<double> amount = AmountOf(row, QString::fromLatin1(term.column));
    if (!amount) return amount.error();
    balance += term.sign * *amount;
  }
  // The balance is rounded to the cent, so a settled row reads exactly 0 rather than a tiny binary
  // remainder.
  return si::text::Cents(balance);
}

// A key is trimmed, and one blank stands for an empty one, so it matches the stored form.
dao::Value Key(const QString& text) {
  return dao::Value::text(KeyText(dao::Value::text(text)));
}

}  // namespace

dao::Result<InvoicePosition> TotalInvoicePosition(ARContext& ctx, int slot, const QString& customerCode,
                                                  const QString& groupProduct) {
  InvoicePosition position;
  dao::Result<dao::Database> summary = SlotSummary(ctx, slot);
  if (!summary) return summary.error();
  dao::Result<dao::Recordset> rows = summary->openRecordset(
      dao::Query(ARCardTableName(ctx.siteSuffix()))
          .where("CustomerCode = ? And GroupProduct = ? And (TypeOfTRN = 9 Or TypeOfTRN = 16)",
                 {Key(customerCode), Key(groupProduct)}),
      dao::RecordsetType::Snapshot);
  if (!rows) {
    // A site with no AR card table yet owes nothing: all counts and sums stay 0.
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return position;
    return rows.error();
  }
  for (; !rows->eof();) {
    dao::Result<double> date = AmountOf(*rows, QStringLiteral("DateTRN"));
    if (!date) return date.error();
    dao::Result<double> term = AmountOf(*rows, QStringLiteral("CreditTerm"));
    if (!term) return term.error();
    dao::Result<double> balance = OpenBalanceOf(*rows);
    if (!balance) return balance.error();
    // Due on the working date itself is not overdue.
    if (*date + *term < ctx.workingDate) {
      position.overdueCount += 1;
      position.overdueSum += *balance;
    } else {
      position.otherCount += 1;
      position.otherSum += *balance;
    }
    if (dao::Status s = rows->moveNext(); !s) return s.error();
  }
  // Each row is rounded to the cent, and the sums are rounded again after adding.
  position.overdueSum = si::text::Cents(position.overdueSum);
  position.otherSum = si::text::Cents(position.otherSum);
  return position;
}

dao::Result<double> OutletGroupARBalance(ARContext& ctx, int slot, const QString& outletCode,
                                         const QString& groupProduct) {
  // This uses the invoice-family slot's handle, unlike TotalInvoicePosition, which uses
  // SlotSummary.
  dao::Result<dao::Database> summary = InvoiceSlotSummary(ctx, slot);
  if (!summary) return summary.error();
  dao::Result<dao::Recordset> row = summary->openRecordset(
      dao::Query(ARSummaryTableName(ctx.siteSuffix()))
          .where("OutletCode = ? And GroupProductCode = ?", {Key(outletCode), Key(groupProduct)})
          .firstRow(),
      dao::RecordsetType::Snapshot);
  if (!row) {
    // A missing summary table or no matching row both give a balance of 0.
    if (row.error().code == dao::ErrorCode::NoSuchTable) return 0.0;
    return row.error();
  }
  if (row->eof()) return 0.0;
  return OpenBalanceOf(*row);
}

}  // namespace si::ar
