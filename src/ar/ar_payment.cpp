/*
 * Books an AR payment against one invoice row of the site's AR card. PrepareARPayment checks the
 * payment date and the current week before opening any file, then returns a booking whose closure
 * runs BookPayment inside a transaction. ApplyARPayment runs that booking through RunBooking.
 * BookPayment finds the invoice, refuses an amount above its balance less the giros on it, and
 * reads the settlement sums before it edits the row. It then updates the row, appends a
 * PaymentEntry, archives a settled invoice, takes the next confirmation number, updates the
 * summary and logs the payment.
 */
#include "ar/ar_payment.h"

#include <cmath>

#include "ar/ar_tables.h"
#include "ar/booking.h"
#include "ar/invoice_lookup.h"
#include "ar/payment_log.h"
#include "ar/request_record.h"
#include "ar/slot_files.h"
#include "database/confirm_numbers.h"
#include "text/money.h"
#include "text/number_text.h"

namespace si::ar {

namespace {

// ARPaymentRecord positions.
constexpr int kPaymentDate = 21;
constexpr int kReferenceNumber = 61;
constexpr int kCustomerCode = 201;
constexpr int kInvoiceNumber = 241;
constexpr int kAmount = 301;
constexpr int kInvoiceConfirmNumber = 321;
constexpr int kDocumentName = 341;
constexpr int kDocumentNote = 361;
constexpr int kInvoiceDate = 441;
constexpr int kProductGroup = 461;

// The invoice the payment names; the look-ups, the written rows and the archive move all take their
// confirmation number from here.
InvoiceKey KeyOf(const RequestRecord& r) {
  // The trailing true keeps the invoice-date condition for the look-up; SettlementSums turns it
  // off.
  return {r.key(kCustomerCode),         r.key(kInvoiceNumber),
          r.key(kProductGroup),         r.confirmNumber(kInvoiceConfirmNumber),
          r.strictNumber(kInvoiceDate), true};
}

struct Sums {
  double sales = 0, payment = 0, creditNote = 0, debetNote = 0, tax = 0;
};

// The settlement sums over the invoice's rows (without the date condition) whose SalesAmount is 0 or
// more, read before the invoice row is saved; the payment sum starts at the amount.
dao::Result<Sums> SettlementSums(dao::Database& summaryDb, const QString& cardTable, InvoiceKey key,
                                 double amount) {
  // The sums are read before the invoice row is saved, so the new amount is added here by hand.
  Sums sums;
  sums.payment = amount;
  // Without the date condition, every row of the invoice counts, whatever its DateTRN.
  key.withDate = false;
  auto rows = FindInvoiceRows(summaryDb, cardTable, key);
  if (!rows) return rows.error();
  // When no row matches, the sums hold only the amount.
  if (!*rows) return sums;
  for (dao::Recordset& rs = **rows; !rs.eof();) {
    double v[5];
    const char* names[5] = {"SalesAmount", "PaymentAmount", "CreditNoteAmount", "DebetNoteAmount",
                            "TaxAmount"};
    for (int i = 0; i < 5; ++i) {
      dao::Result<double> amountOf = AmountOf(rs, QString::fromLatin1(names[i]));
      if (!amountOf) return amountOf.error();
      v[i] = *amountOf;
    }
    // Rows with a negative SalesAmount are skipped in every sum.
    if (v[0] >= 0) {
      sums.sales += v[0];
      sums.payment += v[1];
      sums.creditNote += v[2];
      sums.debetNote += v[3];
      sums.tax += v[4];
    }
    if (dao::Status s = rs.moveNext(); !s) return s.error();
  }
  return sums;
}

dao::Result<AROutcome> BookPayment(ARContext& ctx, SlotFiles& files, const RequestRecord& r) {
  const QString site = ctx.siteSuffix();
  const QString cardTable = ARCardTableName(site);
  const InvoiceKey key = KeyOf(r);
  auto found = FindInvoiceRows(files.summaryDb, cardTable, key);
  if (!found) return found.error();
  // No matching invoice row means a refusal without a code, before anything is written.
  if (!*found) return AROutcome::Refused();
  dao::Recordset& invoice = **found;

  const double amount = r.amount(kAmount);
  double terms[6];
  const char* names[6] = {"SalesAmount",      "TaxAmount",       "PaymentAmount",
                          "CreditNoteAmount", "DebetNoteAmount", "GiroAccepted"};
  for (int i = 0; i < 6; ++i) {
    dao::Result<double> value = AmountOf(invoice, QString::fromLatin1(names[i]));
    if (!value) return value.error();
    terms[i] = *value;
  }
  // An invoice row without a registered giro (an AR-direct entry's GiroAccepted is empty) counts 0.
  const double openBalance = si::text::RoundHalfEven(terms[0] + terms[1] - terms[2] - terms[3] + terms[4], 2);
  // Example: sales 100, tax 10 and payments 30 give 80; with giros of 50, only 30 is free, so a
  // payment of 40 is refused with kGiroRegistered.
  if (si::text::MoneyLess(openBalance - terms[5], amount)) return AROutcome::Refused(kGiroRegistered);

  dao::Result<Sums> sums = SettlementSums(files.summaryDb, cardTable, key, amount);
  if (!sums) return sums.error();
  dao::Result<dao::Value> invoiceDate = invoice.value(QStringLiteral("DateTRN"));
  if (!invoiceDate) return invoiceDate.error();

  if (dao::Status s = invoice.edit(); !s) return s.error();
  // The row's PaymentAmount grows by the amount and is stored to the cent.
  if (dao::Status s = invoice.setValue(QStringLiteral("PaymentAmount"),
                                       dao::Value::dbl(si::text::Cents(terms[2] + amount)));
      !s)
    return s.error();
  // The document texts and the payment date go only into columns the table has; SetOptionalColumn
  // skips missing ones.
  const std::pair<const char*, dao::Value> documents[] = {{"DocumentName", r.stored(kDocumentName)},
                                                          {"DocumentNote", r.stored(kDocumentNote)},
                                                          {"PaymentDate", dao::Value::date(ctx.workingDate)}};
  for (const auto& [name, value] : documents) {
    if (dao::Status s = SetOptionalColumn(invoice, QString::fromLatin1(name), value); !s) return s.error();
  }
  if (dao::Status s = invoice.update(); !s) return s.error();

  const double confirmNumber = *key.confirmNumber;
  // The entry keeps the invoice's DateTRN as its date and the working date as the payment date.
  PaymentEntry entry{*invoiceDate,
                     r.key(kInvoiceNumber),
                     r.key(kCustomerCode),
                     confirmNumber,
                     r.stored(kReferenceNumber),
                     r.stored(kDocumentName),
                     r.stored(kDocumentNote),
                     ctx.workingDate,
                     amount,
                     r.key(kProductGroup)};
  if (dao::Status s = AppendPaymentEntry(files.summaryDb, cardTable, entry); !s) return s.error();

  // Example: sales 100, tax 10, earlier payments 70 and this payment of 40 give 100 + 10 − 110 =
  // 0, so the invoice counts as settled.
  const bool settled =
      si::text::MoneyAtMost(sums->sales - sums->payment - sums->creditNote + sums->debetNote + sums->tax, 0);
  if (settled) {
    ArchiveFiles archive{files.summaryDb, files.historyDb, files.year, ctx.workingDate, &ctx.openers.layouts()};
    if (dao::Status s = ArchiveSettledInvoiceForTRN(archive, cardTable, entry.customerCode, entry.numberTRN,
                                                    confirmNumber);
        !s) {
      return s.error();
    }
  }

  // The confirmation number is taken after the card changes; the summary update, the log and the
  // outcome all use it.
  dao::Result<int> number = database::NextConfirmNumber(files.summaryDb, site, ctx.workingDate);
  if (!number) return number.error();
  if (dao::Status s = UpdateARSummaryAfterPayment(files.summaryDb, site, entry.customerCode,
                                                  entry.groupProduct, amount, settled);
      !s) {
    return s.error();
  }
  if (dao::Status s = LogARPayment(files.historyDb, {files.periodCode, site, ctx.computerName, *number}, r);
      !s)
    return s.error();
  return AROutcome::Applied(*number);
}

}  // namespace

ARBooking PrepareARPayment(ARContext& ctx, int slot, const QString& payload) {
  const RequestRecord r(payload);
  // The working date is floored before the comparison, so any fraction of a day on it does not
  // make the dates differ.
  if (r.number(kPaymentDate) != std::floor(ctx.workingDate)) {
    return ARBooking::Ended(AROutcome::Refused(kDateDiffers));
  }
  if (!database::PeriodCode(ctx.currentPeriod)) {
    qCInfo(lcAR) << "transaction slot" << slot << "refused a payment: no current week";
    return ARBooking::Ended(AROutcome::Refused());
  }
  dao::Result<SlotFiles> files = SlotSummaryAndHistory(ctx, slot);
  if (!files) return ARBooking::Ended(AROutcome::Failed(files.error()));
  // The closure copies the opened files and the record, but it holds ctx by reference, so ctx must
  // outlive the booking.
  return {std::nullopt, files->summaryDb, {files->historyDb},
          [&ctx, opened = *files, r]() mutable { return BookPayment(ctx, opened, r); }};
}

AROutcome ApplyARPayment(ARContext& ctx, int slot, const QString& payload) {
  return RunBooking(PrepareARPayment(ctx, slot, payload));
}

}  // namespace si::ar
