/*
 * Turns a received credit-note record into a prepared booking and runs it. Each prepare function
 * reads fixed record positions into a CreditNoteBooking and picks its archive member and log
 * writer. Prepare then checks the note and opens the slot's files. The returned ARBooking carries
 * a closure that books the note, takes the next confirmation number and writes the logs, and the
 * Apply functions hand that booking straight to RunBooking.
 */
#include "ar/credit_notes.h"

#include "ar/ar_tables.h"
#include "ar/booking.h"
#include "ar/credit_note_apply.h"
#include "ar/credit_note_log.h"
#include "ar/payment_log.h"
#include "ar/request_record.h"
#include "ar/slot_files.h"
#include "database/confirm_numbers.h"

namespace si::ar {

namespace {

using Logger = std::function<dao::Status(dao::Database&, const PaymentLogValues&)>;

// Checks the note and opens the slot's files; the booking takes the note with its number and log rows.
ARBooking Prepare(ARContext& ctx, int slot, const CreditNoteBooking& booking, Logger log, const char* what) {
  // These refusals happen before any file is opened or any number is taken.
  if (!booking.confirmNumber) return ARBooking::Ended(AROutcome::Refused());
  if (!database::PeriodCode(ctx.currentPeriod)) {
    qCInfo(lcAR) << "invoice slot" << slot << "refused a" << what << ": no current week";
    return ARBooking::Ended(AROutcome::Refused());
  }
  dao::Result<SlotFiles> files = InvoiceSlotSummaryAndHistory(ctx, slot);
  if (!files) return ARBooking::Ended(AROutcome::Failed(files.error()));
  // The closure holds ctx by reference, so the context must outlive the booking, while the files,
  // the booking and the log writer are copied in.
  return {std::nullopt, files->summaryDb, {files->historyDb},
          [&ctx, opened = *files, booking, log = std::move(log)]() mutable -> dao::Result<AROutcome> {
            dao::Result<CreditNoteBooked> booked = BookCreditNote(ctx, opened, booking);
            if (!booked) return booked.error();
            // A note with no matching invoice is refused before any number is drawn.
            if (!booked->found) return AROutcome::Refused();
            // The number is drawn through SvrSumSI inside the booking's transaction.
            dao::Result<int> number =
                database::NextConfirmNumber(opened.summaryDb, ctx.siteSuffix(), ctx.workingDate);
            if (!number) return number.error();
            if (dao::Status s = log(opened.historyDb,
                                    {opened.periodCode, ctx.siteSuffix(), ctx.computerName, *number});
                !s) {
              return s.error();
            }
            return AROutcome::Applied(*number);
          }};
}

}  // namespace

ARBooking PrepareCreditNoteToInvoice(ARContext& ctx, int slot, const QString& record) {
  const RequestRecord r(record);
  CreditNoteBooking booking;
  booking.customerCode = r.key(41);
  booking.confirmNumber = r.confirmNumber(281);
  booking.rule = CreditNoteInvoiceRule::OpenInvoiceType;
  booking.amount = r.amount(301);
  booking.documentName = r.stored(401);
  booking.documentNote = r.stored(121);
  booking.paymentDate = dao::Value::date(ctx.workingDate);
  booking.referenceNumber = r.stored(21);
  booking.typeOfTRN = dao::Value::integer(12);
  booking.archive = &ArchiveSettledInvoiceForCNToPay;
  return Prepare(
      ctx, slot, booking,
      [r](dao::Database& db, const PaymentLogValues& values) {
        return LogInvoiceDeductionPayment(db, values, r);
      },
      "credit note");
}

ARBooking PrepareDirectCreditNoteToARCard(ARContext& ctx, int slot, const QString& record) {
  const RequestRecord r(record);
  CreditNoteBooking booking;
  booking.customerCode = r.key(1);
  booking.confirmNumber = r.confirmNumber(41);
  booking.rule = CreditNoteInvoiceRule::PositiveSales;
  booking.amount = r.amount(61);
  booking.documentName = dao::Value::text(QStringLiteral("AR-WS"));
  booking.documentNote = r.stored(301);
  booking.paymentDate = r.date(121);
  booking.referenceNumber = r.stored(101);
  booking.typeOfTRN = dao::Value::integer(22);
  booking.archive = &ArchiveSettledInvoiceForCNUpdate;
  return Prepare(
      ctx, slot, booking,
      [r](dao::Database& db, const PaymentLogValues& values) -> dao::Status {
        // The direct log is written first, and a failure of either log fails the whole booking.
        if (dao::Status s = LogDirectCreditNote(db, values, r); !s) return s;
        return LogCreditNotePayment(db, values, r);
      },
      "direct credit note");
}

AROutcome ApplyCreditNoteToInvoice(ARContext& ctx, int slot, const QString& record) {
  // Prepared and run at once, in a transaction of its own.
  return RunBooking(PrepareCreditNoteToInvoice(ctx, slot, record));
}

AROutcome ApplyDirectCreditNoteToARCard(ARContext& ctx, int slot, const QString& record) {
  return RunBooking(PrepareDirectCreditNoteToARCard(ctx, slot, record));
}

}  // namespace si::ar
