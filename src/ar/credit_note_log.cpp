/*
 * Names the week's direct credit-note log table and writes one row to it for each accepted direct
 * credit note. The values come from fixed positions of the received record, and the confirmation
 * number comes from the caller.
 */
#include "ar/credit_note_log.h"

#include "ar/ar_tables.h"
#include "dao/open_or_create.h"
#include "dao/recordset.h"
#include "database/layouts/log_layouts.h"
#include "text/money.h"

namespace si::ar {

QString CreditNoteLogTableName(const QString& periodCode, const QString& siteSuffix) {
  // Example: period code 07 and site suffix A give InvoiceLogCNDirectFilePeriod07A.
  return QStringLiteral("InvoiceLogCNDirectFilePeriod") + periodCode + siteSuffix;
}

dao::Status LogDirectCreditNote(dao::Database& historyDb, const PaymentLogValues& values,
                                const RequestRecord& r) {
  const QString table = CreditNoteLogTableName(values.periodCode, values.siteSuffix);
  dao::Result<dao::Recordset> log =
      dao::openOrCreate(historyDb, table, [&] { return database::CreateInvoiceLogTable(historyDb, table); });
  if (!log) return log.error();
  if (dao::Status s = log->addNew(); !s) return s;
  // The amount is read once and used by both NominalValue and CreditRemain; for example 200.00
  // remaining plus 50.00 gives 250.00.
  const double amount = r.amount(61);
  const std::pair<const char*, dao::Value> columns[] = {
      {"ServerConfirmNumber", dao::Value::single(values.confirmNumber)},
      {"DateTRN", r.date(121)},
      {"NumberTRN", r.stored(81)},
      {"TypeOfTRN", dao::Value::integer(22)},
      {"DualAgreeNumber", r.stored(101)},
      {"CustomerCode", r.stored(1)},
      {"CustomerType", r.stored(141)},
      {"UnderSubRoute", r.stored(161)},
      {"CreditTerm", dao::Value::dbl(r.number(181))},
      {"CreditRemain", dao::Value::dbl(text::Cents(r.amount(201) + amount))},
      {"SalesmanCode", r.stored(221)},
      {"Hierarchie", r.stored(241)},
      {"NumberOfItems", dao::Value::integer(1)},
      {"PaymentMethod", dao::Value::integer(1)},
      {"TermOfPayment", dao::Value::dbl(r.number(261))},
      {"NominalValue", dao::Value::dbl(amount)},
      {"AllDiscountValue", dao::Value::dbl(0)},
      {"TaxValue", dao::Value::dbl(0)},
      {"OtherFixDiscountValue", dao::Value::dbl(0)},
  };
  // A column that rejects its value, such as a code that is too long, stops the row before update.
  for (const auto& [name, value] : columns) {
    if (dao::Status s = log->setValue(QString::fromLatin1(name), value); !s) return s;
  }
  if (dao::Status s = SetReceivedDivision(*log, r.raw(381)); !s) return s;
  return log->update();
}

}  // namespace si::ar
