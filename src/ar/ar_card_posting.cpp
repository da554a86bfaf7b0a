/*
 * Books the invoice staged for a slot onto the site's AR card. PostInvoiceToARCard reads the
 * staged header, opens the card table (creating it when missing) and asks ARCardRowCount how many
 * rows to write. Each row then gets a confirmation number, a date moved on by the term for each
 * installment, and its share of sales and tax from two InstallmentSplit accumulators. WriteRow
 * fills the required columns first and then the optional ones. A failing step returns its error at
 * once and leaves any rows already written for the caller's transaction to roll back.
 */
#include "ar/ar_card_posting.h"

#include "ar/ar_tables.h"
#include "ar/staged_header.h"
#include "dao/open_or_create.h"
#include "dao/recordset.h"
#include "database/confirm_numbers.h"
#include "database/layouts/ar_layouts.h"
#include "text/money.h"

namespace si::ar {

namespace {

constexpr int kSalesInvoiceEntry = 9;
// The only PaymentMethod that ARCardRowCount books; kSalesInvoiceEntry above is the TypeOfTRN
// written on every row.
constexpr int kCreditSale = 1;

// One row's share of an amount split over `count` installments: whole amounts truncated toward zero
// for all but the last, the rest on the last; all in cents, so the rows add up to the total to the cent.
struct InstallmentSplit {
  double total = 0;
  // Sum of the shares handed out so far; the last row gets total minus this, so next must be
  // called for rows 1..count in order.
  double written = 0;
  double next(qint64 row, qint64 count) {
    // Example: 100.50 over 3 rows gives 33 and 33 from WholeShare, then 34.50 here.
    if (row == count) return text::CentsLeft(total, written);
    const double share = text::WholeShare(total, count);
    written += share;
    return share;
  }
};

dao::Status WriteRow(dao::Recordset& card, const StagedHeader& header, int confirmNumber,
                     const dao::Value& date, double sales, double tax, double workingDate) {
  // A row is only appended by update() at the end; an error in between returns without calling it.
  if (dao::Status s = card.addNew(); !s) return s;
  struct Column {
    const char* name;
    dao::Value value;
  };
  // Key texts are stored trimmed, as every AR look-up selects them (the staged group is padded).
  const Column columns[] = {
      {"ServerConfirmNumber", dao::Value::single(confirmNumber)},
      {"DateTRN", date},
      {"CustomerCode", dao::Value::text(KeyText(header.OutletCode))},
      {"NumberTRN", dao::Value::text(KeyText(header.NumberInvoice))},
      {"TypeOfTRN", dao::Value::integer(kSalesInvoiceEntry)},
      {"ReferenceNumber", dao::Value::text(KeyText(header.ReferenceNumber))},
      {"SalesAmount", dao::Value::dbl(sales)},
      {"TaxAmount", dao::Value::dbl(tax)},
      {"PaymentAmount", dao::Value::dbl(0)},
      {"CreditNoteAmount", dao::Value::dbl(0)},
      {"DebetNoteAmount", dao::Value::dbl(0)},
      {"CreditTerm", header.TermOfPayment},
  };
  for (const Column& column : columns) {
    if (dao::Status s = card.setValue(QString::fromLatin1(column.name), column.value); !s) return s;
  }
  const Column optional[] = {
      {"GiroAccepted", dao::Value::dbl(0)},
      {"GiroNumber", dao::Value::text(QStringLiteral(" "))},
      {"GiroDueDate", dao::Value::date(workingDate)},
      {"GroupProduct", dao::Value::text(KeyText(header.GroupProduct))},
      {"TaxInvoiceCode", StoredText(header.CompanyTaxCode)},
      {"TaxInvoiceNumber", StoredText(header.CompanyTaxNumberUsed)},
  };
  // SetOptionalColumn lets a card of an older layout that lacks one of these columns take the row
  // without it.
  for (const Column& column : optional) {
    if (dao::Status s = SetOptionalColumn(card, QString::fromLatin1(column.name), column.value); !s) return s;
  }
  return card.update();
}

}  // namespace

qint64 ARCardRowCount(const dao::Value& paymentMethod, const dao::Value& installment) {
  // The method is compared as a number, so a stored 1.0 also counts as a credit sale.
  if (paymentMethod.isNull() || paymentMethod.toDoubleOr(0) != kCreditSale) return 0;
  // 64-bit arithmetic: a schedule beyond the date range fails at the date column, never wraps.
  const qint64 count = installment.isNull() ? 0 : installment.toLongOr(0);
  // An Installment that is Null, zero or negative still books one row; Installment 3 books three.
  return count > 0 ? count : 1;
}

dao::Result<ARCardPosting> PostInvoiceToARCard(dao::Database& summaryDb, int slot, int confirmNumber,
                                               const ARPostingValues& values,
                                               const NextConfirmNumberSource& nextConfirmNumber) {
  dao::Result<StagedHeader> header = ReadStagedHeader(summaryDb, slot);
  if (!header) return header.error();

  const QString table = ARCardTableName(values.siteSuffix);
  dao::Result<dao::Recordset> card =
      dao::openOrCreate(summaryDb, table, [&] { return database::CreateARCardTable(summaryDb, table); });
  if (!card) return card.error();

  ARCardPosting posting;
  posting.lastConfirmNumber = confirmNumber;
  const qint64 rows = ARCardRowCount(header->PaymentMethod, header->Installment);
  // Not booked: the card table has still been opened or created, and lastConfirmNumber stays the
  // number given.
  if (rows == 0) return posting;

  // A missing term gives every installment row the invoice date.
  const qint64 term = header->TermOfPayment.isNull() ? 0 : header->TermOfPayment.toLongOr(0);
  const InvoiceTotals totals = TotalsOf(*header);
  InstallmentSplit sales{totals.sales};
  InstallmentSplit tax{totals.tax};

  int number = confirmNumber;
  for (qint64 row = 1; row <= rows; ++row) {
    // Only rows after the first draw a number, so one-row invoices consume nothing beyond
    // confirmNumber.
    if (row > 1) {
      dao::Result<int> next =
          nextConfirmNumber ? nextConfirmNumber()
                            : database::NextConfirmNumber(summaryDb, values.siteSuffix, values.workingDate);
      if (!next) return next.error();
      number = *next;
    }
    // Example: a term of 30 puts row 3 at 60 days after DateInvoice.
    const qint64 dayOffset = (row - 1) * term;
    const dao::Value date =
        header->DateInvoice.isNull()
            ? dao::Value()
            : dao::Value::date(header->DateInvoice.toDoubleOr(0) + static_cast<double>(dayOffset));
    // Tax and sales are split separately, so each column adds up to its own invoice total.
    const double rowTax = tax.next(row, rows);
    const double rowSales = sales.next(row, rows);
    if (dao::Status s = WriteRow(*card, *header, number, date, rowSales, rowTax, values.workingDate); !s) {
      return s.error();
    }
    ++posting.rowsWritten;
  }
  posting.booked = true;
  // After the loop this is the last row's number, which the caller stores as the slot's current
  // number.
  posting.lastConfirmNumber = number;
  return posting;
}

}  // namespace si::ar
