#include "integrity/ar_correction.h"

#include <vector>

#include "ar/ar_tables.h"
#include "ar/invoice_lookup.h"
#include "ar/invoice_totals.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "integrity/row_values.h"
#include "text/money.h"
#include "text/number_text.h"

namespace si::integrity {

namespace {

double Round(double x, int decimals) {
  return text::RoundHalfEven(x, decimals);
}

// Sets `column` of the current row to its value less `previous` plus `current`, to the cent, and stores
// the row.
dao::Status Shift(dao::Recordset& row, const char* column, double previous, double current) {
  dao::Result<double> stored = Amount(row, column);
  if (!stored) return stored.error();
  if (dao::Status s = row.edit(); !s) return s;
  if (dao::Status s = row.setValue(QString::fromLatin1(column),
                                   dao::Value::dbl(text::Cents((*stored - previous) + current)));
      !s) {
    return s;
  }
  return row.update();
}

dao::Result<dao::Recordset> FirstRow(dao::Database& db, dao::Query query) {
  return db.openRecordset(query.firstRow(), dao::RecordsetType::Dynaset);
}

dao::Result<dao::Recordset> SummaryRow(dao::Database& db, const QString& siteSuffix,
                                       const QString& outletCode, const dao::Value& group) {
  return FirstRow(db, dao::Query(ar::ARSummaryTableName(siteSuffix))
                          .where("OutletCode = ? And GroupProductCode = ?", {KeyValue(outletCode), group}));
}

// Rows are told apart by the kind their writer stored, never by their reference: that is a station's
// own text (an invoice keeps its order number there) and may hold any mark.

// The document's own invoice rows: sales-invoice and AR-direct entries of its date, number and outlet.
dao::Query InvoiceRows(const QString& cardTable, double date, const QString& number,
                       const QString& customer) {
  return dao::Query(cardTable).where(
      "DateTRN = ? And NumberTRN = ? And CustomerCode = ? And (TypeOfTRN = 9 Or TypeOfTRN = 16)",
      {dao::Value::date(date), KeyValue(number), KeyValue(customer)});
}

// The invoice row a note entry was booked against: the invoice row of the entry's outlet, date, number
// and confirmation number, as each note writer stores them.
dao::Result<dao::Query> CreditedInvoiceRow(const QString& cardTable, const dao::Recordset& note) {
  std::vector<dao::Value> keys;
  for (const char* column : {"CustomerCode", "DateTRN", "NumberTRN", "ServerConfirmNumber"}) {
    dao::Result<dao::Value> value = note.value(QString::fromLatin1(column));
    if (!value) return value.error();
    keys.push_back(*value);
  }
  return dao::Query(cardTable).where(
      "CustomerCode = ? And DateTRN = ? And NumberTRN = ? And ServerConfirmNumber = ? And (TypeOfTRN = 9 Or "
      "TypeOfTRN = 16)",
      std::move(keys));
}

dao::Status CorrectSalesInvoice(dao::Database& db, const QString& siteSuffix, const RewrittenHeader& h) {
  dao::Result<dao::Recordset> card = FirstRow(
      db, InvoiceRows(ar::ARCardTableName(siteSuffix), h.dateInvoice, h.numberInvoice, h.outletCode));
  if (!card) return card.error();
  if (card->eof()) return {};
  dao::Result<double> tax = Amount(*card, "TaxAmount");
  if (!tax) return tax.error();
  dao::Result<double> sales = Amount(*card, "SalesAmount");
  if (!sales) return sales.error();
  if (Round(*tax + *sales, 0) == Round(h.totalNetValue, 0)) return {};

  // The log keeps the totals to five places; the card and the summary book them as the posting does, so
  // the invoice owes its value to the cent whatever half cents the subtotal and the tax carry.
  const auto [newSales, newTax] = ar::TotalsOf(h.totalNetValue, h.totalTaxAmount);
  if (dao::Status s = card->edit(); !s) return s;
  if (dao::Status s = card->setValue(QStringLiteral("TaxAmount"), dao::Value::dbl(newTax)); !s) return s;
  if (dao::Status s = card->setValue(QStringLiteral("SalesAmount"), dao::Value::dbl(newSales)); !s) return s;
  if (dao::Status s = card->update(); !s) return s;

  dao::Result<dao::Recordset> summary = SummaryRow(db, siteSuffix, h.outletCode, KeyValue(h.groupProduct));
  if (!summary) return summary.error();
  if (summary->eof()) return {};
  if (dao::Status s = Shift(*summary, "TaxAmount", *tax, newTax); !s) return s;
  return Shift(*summary, "SalesAmount", *sales, newSales);
}

dao::Status CorrectCreditNote(dao::Database& db, const QString& siteSuffix, const RewrittenHeader& h) {
  const QString cardTable = ar::ARCardTableName(siteSuffix);
  if (NetValueUnchanged(h)) return {};
  dao::Result<dao::Recordset> card = FirstRow(db, NoteEntries(cardTable, h.numberInvoice, h.outletCode));
  if (!card) return card.error();
  if (card->eof()) return {};
  dao::Result<double> previous = Amount(*card, "CreditNoteAmount");
  if (!previous) return previous.error();
  if (Round(*previous, 0) == Round(h.totalNetValue, 0)) return {};
  const double amount = text::Cents(h.totalNetValue);
  dao::Result<dao::Query> invoiceRow = CreditedInvoiceRow(cardTable, *card);
  if (!invoiceRow) return invoiceRow.error();

  if (dao::Status s = card->edit(); !s) return s;
  if (dao::Status s = card->setValue(QStringLiteral("CreditNoteAmount"), dao::Value::dbl(amount)); !s) {
    return s;
  }
  if (dao::Status s = card->update(); !s) return s;

  // The summary row shifted is the one the note was booked to, that of the invoice row's group (the
  // document carries the note's group, which may be another); with no invoice row there is no such
  // summary row either.
  dao::Result<dao::Recordset> invoice = FirstRow(db, std::move(*invoiceRow));
  if (!invoice) return invoice.error();
  if (invoice->eof()) return {};
  dao::Result<QString> group = ar::CreditedGroupOf(*invoice);
  if (!group) return group.error();
  if (dao::Status s = Shift(*invoice, "CreditNoteAmount", *previous, amount); !s) return s;

  dao::Result<dao::Recordset> summary = SummaryRow(db, siteSuffix, h.outletCode, dao::Value::text(*group));
  if (!summary) return summary.error();
  if (summary->eof()) return {};
  return Shift(*summary, "CreditNoteAmount", *previous, amount);
}

struct SettlementSums {
  double sales = 0;
  double payments = 0;
  double creditNotes = 0;
  double debitNotes = 0;
  double tax = 0;
  double openBalance() const { return text::Cents(((sales - payments) - creditNotes) + debitNotes + tax); }
};

// An invoice row carries its own payments and notes; their entries are not summed again.
dao::Status AddInvoiceRow(const dao::Recordset& row, SettlementSums& sums) {
  const char* columns[5] = {"SalesAmount", "PaymentAmount", "CreditNoteAmount", "DebetNoteAmount",
                            "TaxAmount"};
  double* targets[5] = {&sums.sales, &sums.payments, &sums.creditNotes, &sums.debitNotes, &sums.tax};
  double values[5];
  for (int i = 0; i < 5; ++i) {
    dao::Result<double> value = Amount(row, columns[i]);
    if (!value) return value.error();
    values[i] = *value;
  }
  for (int i = 0; i < 5; ++i) *targets[i] += values[i];
  return {};
}

}  // namespace

bool NetValueUnchanged(const RewrittenHeader& header) {
  return header.previousNetValue &&
         text::Cents(*header.previousNetValue) == text::Cents(header.totalNetValue);
}

dao::Query NoteEntries(const QString& cardTable, const QString& document, const QString& customer) {
  return dao::Query(cardTable).where(
      "ReferenceNumber = ? And CustomerCode = ? And TypeOfTRN <> 9 And TypeOfTRN <> 13 And TypeOfTRN <> 16",
      {KeyValue(document), KeyValue(customer)});
}

DocumentKind KindOf(const QString& numberInvoice) {
  if (numberInvoice.contains(QLatin1String("/S"))) return DocumentKind::SalesInvoice;
  if (numberInvoice.contains(QLatin1String("/C"))) return DocumentKind::CreditNote;
  return DocumentKind::Other;
}

dao::Status CorrectARForRecalculatedInvoice(dao::Database& summaryDb, const QString& siteSuffix,
                                            const RewrittenHeader& header) {
  switch (KindOf(header.numberInvoice)) {
    case DocumentKind::SalesInvoice:
      return CorrectSalesInvoice(summaryDb, siteSuffix, header);
    case DocumentKind::CreditNote:
      return CorrectCreditNote(summaryDb, siteSuffix, header);
    case DocumentKind::Other:
      break;
  }
  return {};
}

dao::Result<Settlement> ArchiveSettledInvoiceForRecalc(ar::ArchiveFiles& files, const QString& siteSuffix,
                                                       const RewrittenHeader& header) {
  const QString cardTable = ar::ARCardTableName(siteSuffix);
  dao::Result<dao::Recordset> own = files.summaryDb.openRecordset(
      InvoiceRows(cardTable, header.dateInvoice, header.numberInvoice, header.outletCode),
      dao::RecordsetType::Snapshot);
  if (!own) return own.error();
  Settlement settlement;
  if (own->eof()) return settlement;
  dao::Result<dao::Value> date = own->value(QStringLiteral("DateTRN"));
  if (!date) return date.error();
  dao::Result<dao::Value> number = own->value(QStringLiteral("NumberTRN"));
  if (!number) return number.error();
  dao::Result<dao::Value> customer = own->value(QStringLiteral("CustomerCode"));
  if (!customer) return customer.error();

  SettlementSums sums;
  for (; !own->eof(); (void)own->moveNext()) {
    if (dao::Status s = AddInvoiceRow(*own, sums); !s) return s.error();
  }
  own->close();
  settlement.openBalance = sums.openBalance();
  if (settlement.openBalance < 0) settlement.overPaid = sums.payments + sums.creditNotes > 0;
  if (settlement.openBalance != 0) return settlement;

  const QString customerCode = customer->toTextOr();
  dao::Result<dao::Recordset> all = files.summaryDb.openRecordset(
      dao::Query(cardTable).where("DateTRN = ? And NumberTRN = ? And CustomerCode = ?",
                                  {*date, *number, *customer}),
      dao::RecordsetType::Dynaset);
  if (!all) return all.error();
  while (!all->eof()) {
    if (dao::Status s = ar::ArchiveARCardRowForRecalc(files, cardTable, customerCode, *all); !s)
      return s.error();
    if (dao::Status s = all->deleteRow(); !s) return s.error();
    if (dao::Status s = all->moveNext(); !s) return s.error();
  }
  return settlement;
}

}  // namespace si::integrity
