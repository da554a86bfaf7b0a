/*
 * Books the four giro events of an AR card invoice: registration, denial, cancellation and
 * clearance. Each one is a deferred booking. Its Prepare function reads the request record, makes
 * the checks it can make without the card and opens the slot's files, then returns a lambda that
 * the caller runs inside its transaction. Registration, denial and cancellation share
 * BookOnInvoice, which finds the invoice row, applies the event's change and only then takes the
 * next confirmation number. The clearance writes its own body because it also appends a payment
 * entry, may archive the invoice, and updates the AR summary and the payment log on the history
 * file.
 */
#include "ar/giro_operations.h"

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

using si::text::RoundHalfEven;

// GiroRegistrationRecord positions.
namespace reg {
// Positions in the request record, passed to RequestRecord's readers; each record type has its own
// layout, so the same field sits at different positions in reg, cancel and clear.
constexpr int kDate = 21, kCustomer = 61, kGiroNumber = 131, kDueDate = 151, kAmount = 171, kInvoice = 191,
              kConfirm = 231, kGroup = 251, kInvoiceDate = 271;
}
// GiroCancelRecord positions.
namespace cancel {
constexpr int kCustomer = 61, kAmount = 121, kInvoice = 141, kGroup = 181, kConfirm = 201;
}
// GiroClearanceRecord positions.
namespace clear {
constexpr int kInvoice = 1, kInvoiceDate = 21, kAmount = 41, kGroup = 61, kCustomer = 81, kConfirm = 101,
              kReference = 161, kDocumentNote = 201, kDocumentName = 241;
}

dao::Status Set(dao::Recordset& row, const char* field, const dao::Value& value) {
  return row.setValue(QString::fromLatin1(field), value);
}
// The giro columns are missing from card tables of older layouts.
dao::Status SetGiro(dao::Recordset& row, const char* field, const dao::Value& value) {
  return SetOptionalColumn(row, QString::fromLatin1(field), value);
}

// The common body of the four: the invoice row of `key`, then `change` on it, then the number.
template <class Change>
dao::Result<AROutcome> BookOnInvoice(ARContext& ctx, dao::Database& summaryDb, const InvoiceKey& key,
                                     Change change) {
  const QString site = ctx.siteSuffix();
  auto found = FindInvoiceRows(summaryDb, ARCardTableName(site), key);
  if (!found) return found.error();
  // No row on the card, or a key whose numbers failed to read, refuses before `change` runs and
  // before any number is taken.
  if (!*found) return AROutcome::Refused();
  // `change` edits the row and answers nullopt to go on, or an outcome (a refusal), which is
  // returned as it is, again without taking a number.
  dao::Result<std::optional<AROutcome>> changed = change(**found);
  if (!changed) return changed.error();
  if (*changed) return **changed;
  // The number is taken last, after every check, so a refused request leaves the number sequence
  // untouched.
  dao::Result<int> number = database::NextConfirmNumber(summaryDb, site, ctx.workingDate);
  if (!number) return number.error();
  return AROutcome::Applied(*number);
}

// A booking on SvrSumSI alone; `book` runs later, inside its caller's transaction, so it holds its
// request by value.
ARBooking OnSummary(ARContext& ctx, int slot, std::function<dao::Result<AROutcome>(dao::Database&)> book) {
  dao::Result<dao::Database> summary = SlotSummary(ctx, slot);
  // A failed open ends the booking at once with the failure; no lambda is built, so nothing runs
  // later.
  if (!summary) return ARBooking::Ended(AROutcome::Failed(summary.error()));
  dao::Database db = *summary;
  // The lambda copies the database handle and owns `book`, so it outlives this call; nothing is
  // read or written until the caller runs it.
  return {std::nullopt, db, {}, [db, book = std::move(book)]() mutable { return book(db); }};
}

// Denial and cancellation share this key: withDate is false, so dateTRN plays no part in the
// lookup.
InvoiceKey CancelKey(const RequestRecord& r) {
  return {r.key(cancel::kCustomer),
          r.key(cancel::kInvoice),
          r.key(cancel::kGroup),
          r.confirmNumber(cancel::kConfirm),
          std::nullopt,
          false};
}

using NoRefusal = std::optional<AROutcome>;

}  // namespace

ARBooking PrepareGiroRegistration(ARContext& ctx, int slot, const QString& payload) {
  const RequestRecord r(payload);
  // Compared with the working date's day part: floor drops the time fraction, so a working date of
  // 45000.6 matches a request date of 45000.
  if (r.number(reg::kDate) != std::floor(ctx.workingDate))
    return ARBooking::Ended(AROutcome::Refused(kDateDiffers));
  const InvoiceKey key{r.key(reg::kCustomer),
                       r.key(reg::kInvoice),
                       r.key(reg::kGroup),
                       r.confirmNumber(reg::kConfirm),
                       r.strictNumber(reg::kInvoiceDate),
                       true};
  // `key` and `r` are copied into the lambda because it runs after this call returns; `ctx` is
  // held by reference, so it must outlive the booking.
  return OnSummary(ctx, slot, [&ctx, key, r](dao::Database& db) {
    return BookOnInvoice(ctx, db, key, [&](dao::Recordset& invoice) -> dao::Result<NoRefusal> {
      double terms[6];
      const char* names[6] = {"SalesAmount",   "TaxAmount",        "DebetNoteAmount",
                              "PaymentAmount", "CreditNoteAmount", "GiroAccepted"};
      for (int i = 0; i < 6; ++i) {
        dao::Result<double> value = AmountOf(invoice, QString::fromLatin1(names[i]));
        if (!value) return value.error();
        terms[i] = *value;
      }
      const double amount = r.amount(reg::kAmount);
      // rest is the open balance (sales + tax + debit notes - payments - credit notes) less the
      // giros already registered, for example 1000 + 100 + 0 - 300 - 0 - 200 = 600.
      const double rest = terms[0] + terms[1] + terms[2] - terms[3] - terms[4] - terms[5];
      // Both sides round to whole units, half to even, before comparing: with rest 600, an amount
      // of 600.5 rounds to 600 and passes, while 601.5 rounds to 602 and is refused.
      if (RoundHalfEven(amount, 0) > RoundHalfEven(rest, 0)) return NoRefusal(AROutcome::Refused());
      if (dao::Status s = invoice.edit(); !s) return s.error();
      // The stored sum uses the amount as sent, not its rounded form: 200 + 600.5 gives 800.5.
      if (dao::Status s =
              SetGiro(invoice, "GiroAccepted", dao::Value::dbl(si::text::Cents(terms[5] + amount)));
          !s)
        return s.error();
      if (dao::Status s = SetGiro(invoice, "GiroNumber", r.stored(reg::kGiroNumber)); !s) return s.error();
      if (dao::Status s = SetGiro(invoice, "GiroDueDate", r.date(reg::kDueDate)); !s) return s.error();
      if (dao::Status s = invoice.update(); !s) return s.error();
      return NoRefusal();
    });
  });
}

ARBooking PrepareGiroDenial(ARContext& ctx, int slot, const QString& payload) {
  const RequestRecord r(payload);
  const InvoiceKey key = CancelKey(r);
  return OnSummary(ctx, slot, [&ctx, key](dao::Database& db) {
    // Nothing on the row changes; finding the invoice is the only check, and a found invoice just
    // takes a number.
    return BookOnInvoice(ctx, db, key, [](dao::Recordset&) -> dao::Result<NoRefusal> { return NoRefusal(); });
  });
}

ARBooking PrepareGiroCancellation(ARContext& ctx, int slot, const QString& payload) {
  const RequestRecord r(payload);
  // An amount beyond every range would release the whole giro: it matches nothing.
  if (!std::isfinite(r.amount(cancel::kAmount))) return ARBooking::Ended(AROutcome::Refused());
  const InvoiceKey key = CancelKey(r);
  return OnSummary(ctx, slot, [&ctx, key, r](dao::Database& db) {
    return BookOnInvoice(ctx, db, key, [&](dao::Recordset& invoice) -> dao::Result<NoRefusal> {
      dao::Result<double> giro = AmountOf(invoice, QStringLiteral("GiroAccepted"));
      if (!giro) return giro.error();
      // left is GiroAccepted less the cancelled amount, in cents. With 800.5 - 300, the 500.5 left
      // stays with "Cancel" and today's date; with 800.5 - 900 the result is 0 or below, so the
      // row resets to 0, " " and day 0. Unlike the clearance, GiroAccepted never goes negative
      // here.
      const double left = si::text::CentsLeft(*giro, r.amount(cancel::kAmount));
      if (dao::Status s = invoice.edit(); !s) return s.error();
      const bool nothingLeft = left <= 0;
      if (dao::Status s = SetGiro(invoice, "GiroAccepted", dao::Value::dbl(nothingLeft ? 0 : left)); !s)
        return s.error();
      if (dao::Status s =
              SetGiro(invoice, "GiroNumber",
                      dao::Value::text(nothingLeft ? QStringLiteral(" ") : QStringLiteral("Cancel")));
          !s) {
        return s.error();
      }
      if (dao::Status s =
              SetGiro(invoice, "GiroDueDate", dao::Value::date(nothingLeft ? 0 : ctx.workingDate));
          !s)
        return s.error();
      if (dao::Status s = invoice.update(); !s) return s.error();
      return NoRefusal();
    });
  });
}

ARBooking PrepareGiroClearance(ARContext& ctx, int slot, const QString& payload) {
  const RequestRecord r(payload);
  // Checked before any file opens, so a refusal here touches neither database.
  if (!database::PeriodCode(ctx.currentPeriod)) {
    qCInfo(lcAR) << "transaction slot" << slot << "refused a giro clearance: no current week";
    return ARBooking::Ended(AROutcome::Refused());
  }
  // Opens SvrSumSI and the history file together; both are handed to the booking below.
  dao::Result<SlotFiles> opened = SlotSummaryAndHistory(ctx, slot);
  if (!opened) return ARBooking::Ended(AROutcome::Failed(opened.error()));
  SlotFiles& files = *opened;
  const QString site = ctx.siteSuffix();
  const QString cardTable = ARCardTableName(site);
  const InvoiceKey key{r.key(clear::kCustomer),
                       r.key(clear::kInvoice),
                       r.key(clear::kGroup),
                       r.confirmNumber(clear::kConfirm),
                       r.strictNumber(clear::kInvoiceDate),
                       true};

  // The lambda copies the files, site, table name, key and request so it can run after this
  // function returns.
  return {std::nullopt, files.summaryDb, {files.historyDb},
          [&ctx, files, site, cardTable, key, r]() mutable -> dao::Result<AROutcome> {
    auto found = FindInvoiceRows(files.summaryDb, cardTable, key);
    if (!found) return found.error();
    if (!*found) return AROutcome::Refused();
    dao::Recordset& invoice = **found;

    double terms[6];
    // The order differs from the registration's: here index 2 is PaymentAmount, 3 CreditNoteAmount
    // and 4 DebetNoteAmount, and the formulas below rely on that.
    const char* names[6] = {"SalesAmount",      "TaxAmount",       "PaymentAmount",
                            "CreditNoteAmount", "DebetNoteAmount", "GiroAccepted"};
    for (int i = 0; i < 6; ++i) {
      dao::Result<double> value = AmountOf(invoice, QString::fromLatin1(names[i]));
      if (!value) return value.error();
      terms[i] = *value;
    }
    // DateTRN is read before the edit so that the payment entry carries the invoice's own date,
    // not the request's.
    dao::Result<dao::Value> invoiceDate = invoice.value(QStringLiteral("DateTRN"));
    if (!invoiceDate) return invoiceDate.error();
    const double cleared = r.amount(clear::kAmount);
    const double payment = si::text::Cents(terms[2] + cleared);
    // Example: with payment 600, giro 500 and 500 cleared, PaymentAmount becomes 1100 and
    // GiroAccepted 0.
    const double giro = si::text::Cents(terms[5] - cleared);
    if (dao::Status s = invoice.edit(); !s) return s.error();
    if (dao::Status s = Set(invoice, "PaymentAmount", dao::Value::dbl(payment)); !s) return s.error();
    if (dao::Status s = SetGiro(invoice, "GiroAccepted", dao::Value::dbl(giro)); !s) return s.error();
    // At 0 or below the giro is spent: GiroNumber is blanked and GiroDueDate takes the working
    // date. A positive remainder keeps both.
    if (giro <= 0) {
      if (dao::Status s = SetGiro(invoice, "GiroNumber", dao::Value::text(QStringLiteral(" "))); !s)
        return s.error();
      if (dao::Status s = SetGiro(invoice, "GiroDueDate", dao::Value::date(ctx.workingDate)); !s)
        return s.error();
    }
    if (dao::Status s = invoice.update(); !s) return s.error();

    // The entry takes its texts from the key, not from the row; the confirmation number is present
    // because FindInvoiceRows finds no row for a key without one.
    PaymentEntry entry{*invoiceDate,
                       key.numberTRN,
                       key.customerCode,
                       *key.confirmNumber,
                       r.stored(clear::kReference),
                       r.stored(clear::kDocumentName),
                       r.stored(clear::kDocumentNote),
                       ctx.workingDate,
                       cleared,
                       key.groupProduct};
    if (dao::Status s = AppendPaymentEntry(files.summaryDb, cardTable, entry); !s) return s.error();

    // Settled when sales + tax + debit notes - payments (the new sum) - credit notes is at most 0.
    // With sales 1000, tax 100, payment 1100 and nothing else this is 0, so the invoice is
    // archived. GiroAccepted takes no part.
    const bool settled = si::text::MoneyAtMost(terms[0] - payment - terms[3] + terms[4] + terms[1], 0);
    if (settled) {
      ArchiveFiles archive{files.summaryDb, files.historyDb, files.year, ctx.workingDate,
                           &ctx.openers.layouts()};
      // Archives by the same customer, number and confirmation number as the entry just appended.
      if (dao::Status s = ArchiveSettledInvoiceForTRN(archive, cardTable, entry.customerCode, entry.numberTRN,
                                                      entry.confirmNumber);
          !s) {
        return s.error();
      }
    }
    // Taken after every card write, then carried into the payment log line.
    dao::Result<int> number = database::NextConfirmNumber(files.summaryDb, site, ctx.workingDate);
    if (!number) return number.error();
    if (dao::Status s = UpdateARSummaryAfterPayment(files.summaryDb, site, key.customerCode, key.groupProduct,
                                                    cleared, settled);
        !s) {
      return s.error();
    }
    if (dao::Status s =
            LogGiroClearance(files.historyDb, {files.periodCode, site, ctx.computerName, *number}, r);
        !s) {
      return s.error();
    }
    return AROutcome::Applied(*number);
  }};
}

// Runs the prepared booking in a transaction of its own, for callers outside a group.
AROutcome ApplyGiroClearance(ARContext& ctx, int slot, const QString& payload) {
  return RunBooking(PrepareGiroClearance(ctx, slot, payload));
}

}  // namespace si::ar
