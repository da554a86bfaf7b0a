/*
 * Runs an AR posting inside one transaction and carries out two steps the postings share on
 * SvrSumSI: appending a payment entry to the AR card and updating the outlet's AR summary row. The
 * outcome returned by the booking function decides whether the transaction commits. Each step
 * returns its first failing status and writes nothing further after it.
 */
#include "ar/booking.h"

#include "ar/ar_tables.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/transaction.h"
#include "text/money.h"

namespace si::ar {

// Category si.ar, under which info messages about skipped summary rows and refused notes are
// logged.
Q_LOGGING_CATEGORY(lcAR, "si.ar")

AROutcome RunBooking(dao::Database& summaryDb, const std::vector<dao::Database>& attached,
                     const std::function<dao::Result<AROutcome>()>& book) {
  dao::Result<dao::Transaction> tx = summaryDb.beginTransaction(attached);
  if (!tx) return AROutcome::Failed(tx.error());
  dao::Result<AROutcome> outcome = book();
  if (!outcome) {
    tx->rollback();
    return AROutcome::Failed(outcome.error());
  }
  // A refusal rolls back whatever book wrote before refusing, and its outcome is returned
  // unchanged, so the caller sees a refusal rather than a failure.
  if (!outcome->applied()) {
    tx->rollback();
    return *outcome;
  }
  if (dao::Status committed = tx->commit(); !committed) {
    tx->rollback();
    return AROutcome::Failed(committed.error());
  }
  return *outcome;
}

AROutcome RunBooking(ARBooking booking) {
  // A booking that ended while it was prepared, such as a refusal, returns its outcome without
  // opening a transaction.
  if (booking.ended) return *booking.ended;
  return RunBooking(booking.summaryDb, booking.attached, booking.book);
}

dao::Status AppendPaymentEntry(dao::Database& summaryDb, const QString& arCardTable, const PaymentEntry& e) {
  dao::Result<dao::Recordset> card = summaryDb.openRecordset(arCardTable);
  if (!card) return card.error();
  // addNew starts the row, and a failing setValue below returns before update, so update runs only
  // after every column has taken its value.
  if (dao::Status s = card->addNew(); !s) return s;
  struct Column {
    const char* name;
    dao::Value value;
  };
  // Every amount column except PaymentAmount is written as 0, and the keys are the invoice's, so
  // the entry sits beside its invoice on the card.
  const Column columns[] = {
      {"DateTRN", e.dateTRN},
      {"NumberTRN", dao::Value::text(e.numberTRN)},
      {"CustomerCode", dao::Value::text(e.customerCode)},
      {"ServerConfirmNumber", dao::Value::single(e.confirmNumber)},
      {"TypeOfTRN", dao::Value::integer(13)},
      {"PaymentAmount", dao::Value::dbl(e.amount)},
      {"SalesAmount", dao::Value::dbl(0)},
      {"CreditNoteAmount", dao::Value::dbl(0)},
      {"DebetNoteAmount", dao::Value::dbl(0)},
      {"TaxAmount", dao::Value::dbl(0)},
      {"CreditTerm", dao::Value::integer(0)},
      // The payment's own details: the card comes at the current layout from its opener, and an entry
      // that lost them would keep them lost, so a card without their columns fails the booking.
      {"ReferenceNumber", e.referenceNumber},
      {"DocumentName", e.documentName},
      {"DocumentNote", e.documentNote},
      {"PaymentDate", dao::Value::date(e.paymentDate)},
  };
  for (const Column& column : columns) {
    if (dao::Status s = card->setValue(QString::fromLatin1(column.name), column.value); !s) return s;
  }
  // The entry is saved without its group where the column cannot take it.
  if (dao::Status s = SetOptionalColumn(*card, QStringLiteral("GroupProduct"), dao::Value::text(e.groupProduct)); !s)
    return s;
  return card->update();
}

dao::Status UpdateARSummaryAfterPayment(dao::Database& summaryDb, const QString& siteSuffix,
                                        const QString& outletCode, const QString& groupProduct, double amount,
                                        bool settled) {
  const QString table = ARSummaryTableName(siteSuffix);
  dao::Result<dao::Recordset> row =
      summaryDb.openRecordset(dao::Query(table)
                                  .where("OutletCode = ? And GroupProductCode = ?",
                                         {dao::Value::text(outletCode), dao::Value::text(groupProduct)})
                                  .firstRow(),
                              dao::RecordsetType::Dynaset);
  if (!row) {
    // Only a missing table is tolerated: it is logged and the booking goes on, while every other
    // open error fails the booking.
    if (row.error().code != dao::ErrorCode::NoSuchTable) return row.error();
    qCInfo(lcAR).noquote() << "no AR summary table" << table << "for a payment of outlet" << outletCode;
    return {};
  }
  if (row->eof()) {
    qCInfo(lcAR).noquote() << "no AR summary row for outlet" << outletCode << "and product group"
                           << groupProduct << "; the payment is booked without it";
    return {};
  }
  dao::Result<dao::Value> invoices = row->value(QStringLiteral("NumberOfInvoice"));
  if (!invoices) return invoices.error();
  dao::Result<dao::Value> paid = row->value(QStringLiteral("PaymentAmount"));
  if (!paid) return paid.error();
  const dao::Result<qint64> held = InvoiceCountOf(*invoices);
  if (!held) return held.error();
  // Example: a row holding 3 invoices whose payment settled one is rewritten with 2, and a payment
  // that settled nothing leaves the count as read.
  const qint64 count = *held - (settled ? 1 : 0);
  // Only the settlement of its last invoice removes a row; a row already at 0 stays with its sums.
  if (settled && count == 0) return row->deleteRow();
  if (dao::Status s = row->edit(); !s) return s;
  if (dao::Status s = row->setValue(QStringLiteral("NumberOfInvoice"), dao::Value::integer(count)); !s)
    return s;
  // The new PaymentAmount is rounded to the cent: 150.25 paid before plus 49.75 gives 200.00.
  if (dao::Status s = row->setValue(QStringLiteral("PaymentAmount"),
                                    dao::Value::dbl(si::text::Cents(NumberOr0(*paid) + amount)));
      !s) {
    return s;
  }
  return row->update();
}

}  // namespace si::ar
