/*
 * Decides whether one customer's invoice on the AR card is fully paid and, if so, moves it to the
 * history file of the working date's year and takes it off the outlet's AR summary row.
 * FindInvoice confirms the invoice under the given group, then sums the five amount columns over
 * all its rows in every group. RemoveSettledInvoiceFromARSummary turns those sums into a balance,
 * opens the history file and runs the archive step and TakeOffSummary inside one transaction over
 * both files. The commit comes only after both steps succeed, so a failure returns before anything
 * is committed.
 */
#include "ar/settled_invoice_removal.h"

#include <cstdint>
#include <optional>

#include "ar/ar_tables.h"
#include "ar/booking.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/transaction.h"
#include "text/fixed_width.h"
#include "text/money.h"
#include "text/number_text.h"

namespace si::ar {

namespace {

// Fixed order that Invoice::sums and the balance formula index by position: 0 sales, 1 payment, 2
// credit note, 3 debet note, 4 tax; reordering changes the balance.
const char* const kAmounts[] = {"SalesAmount", "PaymentAmount", "CreditNoteAmount", "DebetNoteAmount",
                                "TaxAmount"};

// Codes are trimmed before matching, and a blank code is matched as a single space, so an empty
// key looks for rows stored as " ".
dao::Value Key(const QString& code) {
  const QString key = text::Trim(code);
  return dao::Value::text(key.isEmpty() ? QStringLiteral(" ") : key);
}

// A column that cannot be read counts as 0, so such a row adds nothing to the sums or the
// subtraction.
double Amount(const dao::Recordset& rs, const char* column) {
  auto value = rs.value(QLatin1String(column));
  return value.ok() ? value->toDoubleOr(0) : 0;
}

QString Text(const dao::Recordset& rs, const char* column) {
  auto value = rs.value(QLatin1String(column));
  return value.ok() ? value->toTextOr(QString()) : QString();
}

// sums follows kAmounts order and starts at zero for every invoice.
struct Invoice {
  QString customer;
  QString number;
  double sums[5] = {};
};

// The invoice's own row under the group given, then the sums over all its rows (sales of 0 or more).
dao::Result<std::optional<Invoice>> FindInvoice(dao::Database& db, const QString& card, const QString& customer,
                                                const QString& group, float confirm, const QString& number) {
  // This first query only proves the invoice exists under the given group and reads back its
  // stored customer and number texts; the sums come from the second query.
  dao::Query own(card);
  own.where(
      "CustomerCode = ? And GroupProduct = ? And NumberTRN = ? And ServerConfirmNumber = ? And (TypeOfTRN = 9 Or "
      "TypeOfTRN = 16)",
      {Key(customer), Key(group), Key(number), dao::Value::single(confirm)});
  own.orderBy("DateTRN, NumberTRN").firstRow();
  auto found = db.openRecordset(own, dao::RecordsetType::Snapshot);
  if (!found.ok()) return found.error();
  // No matching row gives an empty optional, which the caller reports as NotFound rather than as
  // an error.
  if (found->eof()) return std::optional<Invoice>();
  Invoice invoice;
  invoice.customer = Text(*found, "CustomerCode");
  invoice.number = Text(*found, "NumberTRN");
  found->close();

  // The group filter is dropped here, so the sums cover the invoice's rows in every group; rows
  // with negative sales are left out.
  dao::Query rows(card);
  rows.where(
      "CustomerCode = ? And NumberTRN = ? And ServerConfirmNumber = ? And (TypeOfTRN = 9 Or TypeOfTRN = 16) And "
      "SalesAmount >= 0",
      {Key(invoice.customer), Key(invoice.number), dao::Value::single(confirm)});
  auto all = db.openRecordset(rows, dao::RecordsetType::Snapshot);
  if (!all.ok()) return all.error();
  while (!all->eof()) {
    for (int k = 0; k < 5; ++k) invoice.sums[k] += Amount(*all, kAmounts[k]);
    // A failed move returns its error, and the partial sums are discarded.
    if (dao::Status moved = all->moveNext(); !moved) return moved.error();
  }
  all->close();
  return std::optional<Invoice>(invoice);
}

// The outlet's summary row in the group loses one invoice and the invoice's sums; false when there is none.
dao::Result<bool> TakeOffSummary(dao::Database& db, const QString& site, const QString& outlet,
                                 const QString& group, const Invoice& invoice) {
  dao::Query query(QStringLiteral("ARSummaryOutlet") + site);
  query.where("OutletCode = ? And GroupProductCode = ?", {Key(outlet), Key(group)}).firstRow();
  auto row = db.openRecordset(query, dao::RecordsetType::Dynaset);
  if (!row.ok()) {
    // A missing summary table is treated like a missing row: false, and the caller still commits
    // the archive.
    if (row.error().code == dao::ErrorCode::NoSuchTable) return false;
    return row.error();
  }
  if (row->eof()) return false;
  // The count is 16-bit; an older or foreign file may hold any number there.
  const double stored = Amount(*row, "NumberOfInvoice");
  // Example: a stored count of 5 is written back as 4. A count of 40000 gives 39999, which does
  // not fit 16 bits, so the row is never edited and NumericOverflow is returned.
  const std::optional<std::int16_t> count = text::ToInt16(stored - 1);
  if (!count) {
    return dao::describedError(dao::ErrorCode::NumericOverflow,
                               QStringLiteral("The AR summary row of %1 in group %2 counts %3 invoices.")
                                   .arg(outlet, group, text::NumberTextTrimmed(stored)));
  }
  if (dao::Status s = row->edit(); !s) return s.error();
  if (dao::Status s = row->setValue(QStringLiteral("NumberOfInvoice"), dao::Value::integer(*count)); !s)
    return s.error();
  for (int k = 0; k < 5; ++k) {
    // Each stored amount loses the invoice's sum and passes through text::Cents before it is
    // written; for example, 1000 stored less 250.5 summed writes 749.5.
    const double value = text::Cents(Amount(*row, kAmounts[k]) - invoice.sums[k]);
    if (dao::Status s = row->setValue(QLatin1String(kAmounts[k]), dao::Value::dbl(value)); !s) return s.error();
  }
  if (dao::Status s = row->update(); !s) return s.error();
  row->close();
  return true;
}

}  // namespace

dao::Result<SettledRemoval> RemoveSettledInvoiceFromARSummary(SettledCleanup& cleanup, dao::Database& summaryDb,
                                                              const QString& customerCode,
                                                              const QString& groupProduct, float confirmNumber,
                                                              const QString& numberTRN) {
  // The card table name is derived from the site suffix, and the same name is passed on to the
  // archive step.
  const QString card = ARCardTableName(cleanup.siteSuffix);
  auto invoice = FindInvoice(summaryDb, card, customerCode, groupProduct, confirmNumber, numberTRN);
  if (!invoice.ok()) return invoice.error();
  if (!*invoice) return SettledRemoval::NotFound;
  const double* s = (*invoice)->sums;
  // Balance = sales + tax + debet − payment − credit. Example: sales 100, tax 10, payment 110
  // gives 0, which is settled; a payment of 100 leaves 10, which is StillOpen.
  const double balance = s[0] + s[4] + s[3] - s[1] - s[2];
  // Any balance at or below 0, overpayment included, counts as settled.
  if (!text::MoneyAtMost(balance, 0)) return SettledRemoval::StillOpen;

  const std::optional<QString> year = ArchiveYearOfWorkingDate(cleanup.workingDate);
  // A working date that yields no archive year is an error, returned before any file is opened.
  if (!year) return dao::makeError(dao::ErrorCode::DataTypeConversion);
  auto history = cleanup.openers.OpenFileHistoryOfYear(*year, database::YearFilePurpose::Create);
  if (!history.ok()) return history.error();
  // An opener that succeeds without giving a file is reported as FileNotFound for that year.
  if (!*history) return dao::makeError(dao::ErrorCode::FileNotFound, *year);
  dao::Database historyDb = **history;

  // The transaction spans the summary and history databases. Every error return below skips the
  // commit.
  auto transaction = summaryDb.beginTransaction({historyDb});
  if (!transaction.ok()) return transaction.error();
  ArchiveFiles files{summaryDb, historyDb, *year, cleanup.workingDate, &cleanup.openers.layouts()};
  if (dao::Status moved =
          ArchiveSettledInvoiceForReport(files, card, customerCode, (*invoice)->number, confirmNumber);
      !moved)
    return moved.error();
  auto summary = TakeOffSummary(summaryDb, cleanup.siteSuffix, customerCode, groupProduct, **invoice);
  if (!summary.ok()) return summary.error();
  // The commit comes before the summary result is checked, so the archive stands even when no
  // summary row was changed.
  if (dao::Status committed = transaction->commit(); !committed) return committed.error();
  if (!*summary) {
    qCInfo(lcAR) << "settled invoice" << (*invoice)->number << "of" << customerCode
                 << "archived; no AR summary row in group" << groupProduct;
    return SettledRemoval::ArchivedNoSummary;
  }
  return SettledRemoval::Archived;
}

}  // namespace si::ar
