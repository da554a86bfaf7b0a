/*
 * Writes one row per booking into a weekly payment log table of the history database, creating the
 * table on its first row. Each Log function maps its own record layout onto the same 17 named
 * columns plus a Division value. It then hands them to WriteRow, which opens or creates the table,
 * adds a row, sets every column and the optional Division, and updates. SIConfirmNumber always
 * comes from the station name and the confirmation number in PaymentLogValues.
 */
#include "ar/payment_log.h"

#include "ar/ar_tables.h"
#include "dao/open_or_create.h"
#include "database/confirm_numbers.h"
#include "database/layouts/log_layouts.h"
#include "text/money.h"

namespace si::ar {

namespace {

// A log column's name and value; each Log function fills a fixed array of 17 of them.
struct Column {
  const char* name;
  dao::Value value;
};

// The array's size of 17 is part of the parameter type, so every caller must supply exactly that
// many columns.
dao::Status WriteRow(dao::Database& historyDb, const PaymentLogValues& values, const Column (&columns)[17],
                     const dao::Value& division) {
  const QString table = PaymentLogTableName(values.periodCode, values.siteSuffix);
  dao::Result<dao::Recordset> log =
      dao::openOrCreate(historyDb, table, [&] { return database::CreatePaymentLogTable(historyDb, table); });
  if (!log) return log.error();
  // Any failing addNew or setValue returns at once, before update is reached.
  if (dao::Status s = log->addNew(); !s) return s;
  for (const Column& column : columns) {
    if (dao::Status s = log->setValue(QString::fromLatin1(column.name), column.value); !s) return s;
  }
  // A log of an older layout has no Division.
  if (dao::Status s = SetOptionalColumn(*log, QStringLiteral("Division"), division); !s) return s;
  return log->update();
}

dao::Value LogNumber(const PaymentLogValues& values) {
  return dao::Value::text(database::StationConfirmNumberText(values.computerName, values.confirmNumber));
}

constexpr char kDeductionMarker[] = "$$DeductInvoice$$";

// The invoice a deduction pays: the 20 characters that begin 20 after the marker, else the text at 121.
dao::Value PayToInvoiceNumber(const RequestRecord& r) {
  // indexOf gives a 0-based index while record positions, like 1 and 121, count from 1, hence the
  // +1; a marker at index 500 makes the invoice number start at position 521.
  const qsizetype marker = r.whole().indexOf(QLatin1String(kDeductionMarker));
  if (marker < 0) return r.stored(121);
  return r.stored(static_cast<int>(marker) + 1 + 20);
}

}  // namespace

// Period code then site suffix, with no separator: period W07 and site NORTH give
// ARServerLogPaymentW07NORTH.
QString PaymentLogTableName(const QString& periodCode, const QString& siteSuffix) {
  return QStringLiteral("ARServerLogPayment") + periodCode + siteSuffix;
}

dao::Status LogARPayment(dao::Database& historyDb, const PaymentLogValues& values, const RequestRecord& r) {
  const Column columns[17] = {
      {"DateTRN", r.date(21)},
      {"TransactionNumber", r.stored(1)},
      {"ReferenceDate", r.date(41)},
      {"ReferenceNumber", r.stored(61)},
      {"DocumentName", r.stored(341)},
      {"DocumentNote", r.stored(361)},
      {"CollectedBy", r.stored(81)},
      {"CustomerCode", r.stored(201)},
      {"CustomerType", r.stored(381)},
      {"CreditLimit", dao::Value::dbl(r.amount(401))},
      {"CreditRemain", dao::Value::dbl(r.amount(221))},
      {"PaymentAmount", dao::Value::dbl(r.amount(301))},
      {"PayToInvoiceNumber", r.stored(241)},
      {"OriginalInvoiceValue", dao::Value::dbl(r.amount(261))},
      {"SalesInvoiceBalance", dao::Value::dbl(r.amount(281))},
      {"NewBalance", dao::Value::dbl(r.amount(421))},
      {"SIConfirmNumber", LogNumber(values)},
  };
  // Division comes from position 461 of the payment record.
  return WriteRow(historyDb, values, columns, r.stored(461));
}

dao::Status LogGiroClearance(dao::Database& historyDb, const PaymentLogValues& values,
                             const RequestRecord& r) {
  // The balance at 281 fills both OriginalInvoiceValue and SalesInvoiceBalance; NewBalance is that
  // balance less the cleared amount at 41, rounded to cents, so 100.00 with 35.50 cleared logs
  // 64.50.
  const double balance = r.amount(281);
  const double cleared = r.amount(41);
  // A giro carries no credit figures, so CreditLimit and CreditRemain are 0, and
  // PayToInvoiceNumber repeats the transaction number at 1.
  const Column columns[17] = {
      {"DateTRN", r.date(21)},
      {"TransactionNumber", r.stored(1)},
      {"ReferenceDate", r.date(141)},
      {"ReferenceNumber", r.stored(121)},
      {"DocumentName", r.stored(161)},
      {"DocumentNote", r.stored(201)},
      {"CollectedBy", r.stored(301)},
      {"CustomerCode", r.stored(81)},
      {"CustomerType", r.stored(261)},
      {"CreditLimit", dao::Value::dbl(0)},
      {"CreditRemain", dao::Value::dbl(0)},
      {"PaymentAmount", dao::Value::dbl(cleared)},
      {"PayToInvoiceNumber", r.stored(1)},
      {"OriginalInvoiceValue", dao::Value::dbl(balance)},
      {"SalesInvoiceBalance", dao::Value::dbl(balance)},
      {"NewBalance", dao::Value::dbl(text::Cents(balance - cleared))},
      {"SIConfirmNumber", LogNumber(values)},
  };
  return WriteRow(historyDb, values, columns, r.stored(61));
}

dao::Status LogInvoiceDeductionPayment(dao::Database& historyDb, const PaymentLogValues& values,
                                       const RequestRecord& r) {
  // The date at 1 serves as both DateTRN and ReferenceDate, and the client's invoice number at 121
  // fills ReferenceNumber and DocumentNote; DocumentName is always Sales.
  const Column columns[17] = {
      {"DateTRN", r.date(1)},
      {"TransactionNumber", r.stored(21)},
      {"ReferenceDate", r.date(1)},
      {"ReferenceNumber", r.stored(121)},
      {"DocumentName", dao::Value::text(QStringLiteral("Sales"))},
      {"DocumentNote", r.stored(121)},
      {"CollectedBy", r.stored(101)},
      {"CustomerCode", r.stored(41)},
      {"CustomerType", r.stored(61)},
      {"CreditLimit", dao::Value::dbl(r.amount(1441))},
      {"CreditRemain", dao::Value::dbl(r.amount(81))},
      {"PaymentAmount", dao::Value::dbl(r.amount(301))},
      {"PayToInvoiceNumber", PayToInvoiceNumber(r)},
      {"OriginalInvoiceValue", dao::Value::dbl(r.amount(361))},
      {"SalesInvoiceBalance", dao::Value::dbl(r.amount(341))},
      {"NewBalance", dao::Value::dbl(r.amount(321))},
      {"SIConfirmNumber", LogNumber(values)},
  };
  // Division is read from position 1521.
  return WriteRow(historyDb, values, columns, r.stored(1521));
}

dao::Status LogCreditNotePayment(dao::Database& historyDb, const PaymentLogValues& values,
                                 const RequestRecord& r) {
  // The date at 121 fills both dates; the text at 301 is both DocumentNote and PayToInvoiceNumber,
  // and DocumentName is always AR-WS.
  const Column columns[17] = {
      {"DateTRN", r.date(121)},
      {"TransactionNumber", r.stored(81)},
      {"ReferenceDate", r.date(121)},
      {"ReferenceNumber", r.stored(101)},
      {"DocumentName", dao::Value::text(QStringLiteral("AR-WS"))},
      {"DocumentNote", r.stored(301)},
      {"CollectedBy", r.stored(241)},
      {"CustomerCode", r.stored(1)},
      {"CustomerType", r.stored(141)},
      {"CreditLimit", dao::Value::dbl(r.amount(281))},
      {"CreditRemain", dao::Value::dbl(r.amount(201))},
      {"PaymentAmount", dao::Value::dbl(r.amount(61))},
      {"PayToInvoiceNumber", r.stored(301)},
      {"OriginalInvoiceValue", dao::Value::dbl(r.amount(321))},
      {"SalesInvoiceBalance", dao::Value::dbl(r.amount(341))},
      {"NewBalance", dao::Value::dbl(r.amount(361))},
      {"SIConfirmNumber", LogNumber(values)},
  };
  // A division text of ABC is written as $ABC$.
  return WriteRow(historyDb, values, columns,
                  dao::Value::text(QLatin1Char('$') + r.text(381) + QLatin1Char('$')));
}

}  // namespace si::ar
