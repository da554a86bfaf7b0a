/*
 * Keeps credit notes as pending AR, later applies them to invoices, and lists the pending rows.
 * Each Prepare function checks the record's confirmation number and that a current week exists,
 * opens the slot's files and returns an ARBooking whose stored lambda does the writes later; the
 * matching plain function hands that booking straight to RunBooking. A save appends a pending card
 * row, adds the amount to the customer's pending summary row and takes a confirmation number. An
 * application finds the pending row, books it through BookCreditNote, lowers that row, takes a
 * confirmation number and logs the payment, in that order.
 */
#include "ar/pending_credit_notes.h"

#include "ar/ar_tables.h"
#include "ar/booking.h"
#include "ar/credit_note_apply.h"
#include "ar/invoice_lookup.h"
#include "ar/payment_log.h"
#include "ar/request_record.h"
#include "ar/slot_files.h"
#include "dao/open_or_create.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "database/confirm_numbers.h"
#include "database/layouts/ar_layouts.h"
#include "text/fixed_width.h"
#include "text/money.h"
#include "text/number_text.h"

namespace si::ar {

namespace {

// CreditNoteRecord positions read by the pending save.
constexpr int kDate = 1, kReference = 21, kCustomer = 41, kOutletType = 61, kSalesman = 101,
              kInvoiceNumber = 121, kSubRoute = 161, kConfirmNumber = 281, kAmount = 301, kDocumentName = 401,
              kGroup = 1521, kAlternativeAmount = 1541;
// PendingCreditNoteApplyRecord positions.
constexpr int kApplyCustomer = 1, kApplyReference = 21, kApplyConfirmNumber = 41, kApplyAmount = 61;

using Columns = std::initializer_list<std::pair<const char*, dao::Value>>;

// Stops at the first column whose setValue fails and returns that status; an empty list returns
// success.
dao::Status SetColumns(dao::Recordset& rs, Columns columns) {
  for (const auto& [name, value] : columns) {
    if (dao::Status s = rs.setValue(QString::fromLatin1(name), value); !s) return s;
  }
  return {};
}

// Appends the pending card row; ServerConfirmNumber holds the invoice's confirmation number, and
// every amount except CreditNoteAmount is 0.
dao::Status AppendPendingRow(dao::Database& summaryDb, const QString& site, const RequestRecord& r,
                             double confirmNumber, double amount, double workingDate) {
  const QString table = PendingARCardTableName(site);
  dao::Result<dao::Recordset> card =
      dao::openOrCreate(summaryDb, table, [&] { return database::CreateARCardTable(summaryDb, table); });
  if (!card) return card.error();
  if (dao::Status s = card->addNew(); !s) return s;
  // ServerConfirmNumber is written as a single, the same type FindPendingRow queries it with, so
  // the two compare at one precision. The invoice number at 121 is both NumberTRN and
  // DocumentNote.
  if (dao::Status s = SetColumns(*card, {{"ServerConfirmNumber", dao::Value::single(confirmNumber)},
                                         {"DateTRN", r.date(kDate)},
                                         {"NumberTRN", r.stored(kInvoiceNumber)},
                                         {"CustomerCode", r.stored(kCustomer)},
                                         {"TypeOfTRN", dao::Value::integer(12)},
                                         {"ReferenceNumber", r.stored(kReference)},
                                         {"DocumentName", r.stored(kDocumentName)},
                                         {"DocumentNote", r.stored(kInvoiceNumber)},
                                         {"PaymentDate", dao::Value::date(workingDate)},
                                         {"SalesAmount", dao::Value::dbl(0)},
                                         {"PaymentAmount", dao::Value::dbl(0)},
                                         {"DebetNoteAmount", dao::Value::dbl(0)},
                                         {"TaxAmount", dao::Value::dbl(0)},
                                         {"CreditNoteAmount", dao::Value::dbl(amount)},
                                         {"CreditTerm", dao::Value::integer(0)},
                                         {"GroupProduct", r.stored(kGroup)}});
      !s) {
    return s;
  }
  return card->update();
}

// Looks up the customer's row of the note's product group through SummaryRowCreatingTable before
// deciding between adding to it and appending.
dao::Status AddToPendingSummary(dao::Database& summaryDb, const QString& site, const RequestRecord& r,
                                double amount) {
  dao::Result<dao::Recordset> row = SummaryRowCreatingTable(summaryDb, PendingARSummaryTableName(site),
                                                            r.stored(kCustomer), r.stored(kGroup));
  if (!row) return row.error();
  // An existing row gets the amount added and rounded to cents, 12.30 plus 4.25 giving 16.55; its
  // NumberOfInvoice and other columns stay.
  if (!row->eof()) {
    dao::Result<double> credited = AmountOf(*row, QStringLiteral("CreditNoteAmount"));
    if (!credited) return credited.error();
    if (dao::Status s = row->edit(); !s) return s;
    if (dao::Status s = row->setValue(QStringLiteral("CreditNoteAmount"),
                                      dao::Value::dbl(si::text::Cents(*credited + amount)));
        !s)
      return s;
    return row->update();
  }
  // With no row yet, a new one starts at NumberOfInvoice 1 with the credit amount and zero in
  // every other amount.
  if (dao::Status s = row->addNew(); !s) return s;
  if (dao::Status s = SetColumns(*row, {{"OutletCode", r.stored(kCustomer)},
                                        {"SubRouteCode", r.stored(kSubRoute)},
                                        {"SalesmanCode", r.stored(kSalesman)},
                                        {"GroupProductCode", r.stored(kGroup)},
                                        {"NumberOfInvoice", dao::Value::integer(1)},
                                        {"SalesAmount", dao::Value::dbl(0)},
                                        {"PaymentAmount", dao::Value::dbl(0)},
                                        {"DebetNoteAmount", dao::Value::dbl(0)},
                                        {"TaxAmount", dao::Value::dbl(0)},
                                        {"CreditNoteAmount", dao::Value::dbl(amount)},
                                        {"OutletType", r.stored(kOutletType)}});
      !s) {
    return s;
  }
  return row->update();
}

// Opens only the first matching row; a missing table and an empty result both come back as an
// empty optional, apart from real errors.
dao::Result<std::optional<dao::Recordset>> FirstPendingRow(dao::Database& summaryDb, dao::Query query) {
  dao::Result<dao::Recordset> row = summaryDb.openRecordset(query.firstRow(), dao::RecordsetType::Dynaset);
  if (!row) {
    if (row.error().code == dao::ErrorCode::NoSuchTable) return std::optional<dao::Recordset>();
    return row.error();
  }
  if (row->eof()) return std::optional<dao::Recordset>();
  return std::optional<dao::Recordset>(std::move(*row));
}

// The pending row the application names: the customer's note of that reference saved for the invoice
// it is applied to, else the first of that reference. One return document crediting several invoices
// is held as one note per invoice under one reference; applying one must not lower another's.
dao::Result<std::optional<dao::Recordset>> FindPendingRow(dao::Database& summaryDb, const QString& site,
                                                          const RequestRecord& r, double confirmNumber) {
  // First looks for the note saved for this exact invoice confirmation number.
  const QString table = PendingARCardTableName(site);
  dao::Result<std::optional<dao::Recordset>> saved = FirstPendingRow(
      summaryDb,
      dao::Query(table).where(
          "CustomerCode = ? And ReferenceNumber = ? And ServerConfirmNumber = ?",
          {r.stored(kApplyCustomer), r.stored(kApplyReference), dao::Value::single(confirmNumber)}));
  // An error or a found row ends the search; only an empty result falls back to the reference
  // alone.
  if (!saved || *saved) return saved;
  return FirstPendingRow(summaryDb,
                         dao::Query(table).where("CustomerCode = ? And ReferenceNumber = ?",
                                                 {r.stored(kApplyCustomer), r.stored(kApplyReference)}));
}

// What is left of the pending note after the application, in cents: deleted when the amount was exactly
// that.
dao::Status LowerPendingRow(dao::Recordset& pending, double amount) {
  dao::Result<double> left = AmountOf(pending, QStringLiteral("CreditNoteAmount"));
  if (!left) return left.error();
  // MoneyEqual decides the delete, so a left amount equal to the applied one removes the row;
  // otherwise 50.00 left with 20.00 applied leaves 30.00.
  if (si::text::MoneyEqual(*left, amount)) return pending.deleteRow();
  if (dao::Status s = pending.edit(); !s) return s;
  if (dao::Status s = pending.setValue(QStringLiteral("CreditNoteAmount"),
                                       dao::Value::dbl(si::text::CentsLeft(*left, amount)));
      !s)
    return s;
  return pending.update();
}

// The kind of the entry an applied note appends: a note kept under an invoice's or a payment's kind (a
// line sent again as 16 or 13) is the invoice's note once applied, never a second invoice row nor a
// payment, which every reader of the card tells by its kind; any other kind stays.
dao::Value AppliedNoteKind(const dao::Value& pendingKind) {
  const double kind = pendingKind.toDoubleOr(0);
  // The null check keeps a missing kind as it is; kinds 9, 13 and 16 become 12, so 16 gives 12
  // while 11 stays 11.
  if (!pendingKind.isNull() && (kind == 9 || kind == 13 || kind == 16)) return dao::Value::integer(12);
  return pendingKind;
}

dao::Result<AROutcome> BookPendingApplication(ARContext& ctx, SlotFiles& files, const RequestRecord& r,
                                              double confirmNumber) {
  const QString site = ctx.siteSuffix();
  dao::Result<std::optional<dao::Recordset>> found = FindPendingRow(files.summaryDb, site, r, confirmNumber);
  if (!found) return found.error();
  // No pending row means a refusal before any write.
  if (!*found) return AROutcome::Refused();
  dao::Recordset& pending = **found;

  CreditNoteBooking booking;
  booking.customerCode = r.key(kApplyCustomer);
  booking.confirmNumber = confirmNumber;
  booking.rule = CreditNoteInvoiceRule::PositiveSales;
  booking.amount = r.amount(kApplyAmount);
  // Each pair names a pending column and the booking field it is copied into, so copying one more
  // field takes one more pair.
  const std::pair<const char*, dao::Value*> copied[] = {{"DocumentName", &booking.documentName},
                                                        {"DocumentNote", &booking.documentNote},
                                                        {"PaymentDate", &booking.paymentDate},
                                                        {"ReferenceNumber", &booking.referenceNumber},
                                                        {"TypeOfTRN", &booking.typeOfTRN}};
  for (const auto& [name, value] : copied) {
    dao::Result<dao::Value> read = OptionalValue(pending, QString::fromLatin1(name));
    if (!read) return read.error();
    *value = *read;
  }
  // The kind is mapped after copying, since the copied value is the raw pending one.
  booking.typeOfTRN = AppliedNoteKind(booking.typeOfTRN);
  booking.archive = &ArchiveSettledInvoiceForCNUpdate;

  dao::Result<CreditNoteBooked> booked = BookCreditNote(ctx, files, booking);
  if (!booked) return booked.error();
  // An invoice the booking did not find is refused before the pending row is touched.
  if (!booked->found) return AROutcome::Refused();
  // The pending row is lowered by the applied amount only after the booking succeeded.
  if (dao::Status s = LowerPendingRow(pending, booking.amount); !s) return s.error();
  // The new number is taken after the writes and is both the logged SIConfirmNumber and the one
  // returned.
  dao::Result<int> number = database::NextConfirmNumber(files.summaryDb, site, ctx.workingDate);
  if (!number) return number.error();
  if (dao::Status s =
          LogCreditNotePayment(files.historyDb, {files.periodCode, site, ctx.computerName, *number}, r);
      !s) {
    return s.error();
  }
  return AROutcome::Applied(*number);
}

QString Field(const QString& text) {
  // Pads, then cuts, so every field is exactly 20 characters and longer text loses its tail.
  return si::text::PadRight(text, 20).left(20);
}

}  // namespace

ARBooking PrepareSaveCreditNoteToPendingAR(ARContext& ctx, int slot, const QString& record) {
  const RequestRecord r(record);
  // The note is kept for the invoice it names; a key that names none is refused, nothing written.
  const std::optional<double> confirmNumber = r.confirmNumber(kConfirmNumber);
  // An unreadable confirmation number refuses before anything is opened.
  if (!confirmNumber) return ARBooking::Ended(AROutcome::Refused());
  if (!database::PeriodCode(ctx.currentPeriod)) {
    // Only this refusal is logged; a bad confirmation number returns without a log line.
    qCInfo(lcAR) << "invoice slot" << slot << "refused a pending credit note: no current week";
    return ARBooking::Ended(AROutcome::Refused());
  }
  dao::Result<dao::Database> summary = InvoiceSlotSummary(ctx, slot);
  // A summary that cannot be opened ends as Failed with its error, not as a refusal.
  if (!summary) return ARBooking::Ended(AROutcome::Failed(summary.error()));
  const double alternative = r.amount(kAlternativeAmount);
  // A nonzero amount at 1541 wins: 0 there and 25.00 at 301 credits 25.00.
  const double amount = alternative != 0 ? alternative : r.amount(kAmount);
  return {std::nullopt,
          *summary,
          {},
          [&ctx, db = *summary, r, invoice = *confirmNumber, amount]() mutable -> dao::Result<AROutcome> {
            // The site suffix and working date are read when the booking runs, not when it is
            // prepared.
            const QString site = ctx.siteSuffix();
            if (dao::Status s = AppendPendingRow(db, site, r, invoice, amount, ctx.workingDate); !s)
              return s.error();
            if (dao::Status s = AddToPendingSummary(db, site, r, amount); !s) return s.error();
            // The confirmation number for the reply is taken after both writes.
            dao::Result<int> number = database::NextConfirmNumber(db, site, ctx.workingDate);
            if (!number) return number.error();
            return AROutcome::Applied(*number);
          }};
}

AROutcome SaveCreditNoteToPendingAR(ARContext& ctx, int slot, const QString& record) {
  // Prepares and runs at once, for a save outside any group.
  return RunBooking(PrepareSaveCreditNoteToPendingAR(ctx, slot, record));
}

ARBooking PrepareApplyPendingCreditNoteToARCard(ARContext& ctx, int slot, const QString& record) {
  const RequestRecord r(record);
  const std::optional<double> confirmNumber = r.confirmNumber(kApplyConfirmNumber);
  // A non-numeric number at 41 refuses before the week check and before any file is opened.
  if (!confirmNumber) return ARBooking::Ended(AROutcome::Refused());
  if (!database::PeriodCode(ctx.currentPeriod)) {
    qCInfo(lcAR) << "invoice slot" << slot << "refused a pending credit note application: no current week";
    return ARBooking::Ended(AROutcome::Refused());
  }
  // Opens both the summary and the history database; the history one goes in the booking's list
  // beside the summary.
  dao::Result<SlotFiles> files = InvoiceSlotSummaryAndHistory(ctx, slot);
  if (!files) return ARBooking::Ended(AROutcome::Failed(files.error()));
  return {std::nullopt,
          files->summaryDb,
          {files->historyDb},
          [&ctx, opened = *files, r, number = *confirmNumber]() mutable {
            return BookPendingApplication(ctx, opened, r, number);
          }};
}

AROutcome ApplyPendingCreditNoteToARCard(ARContext& ctx, int slot, const QString& record) {
  // Runs the prepared application directly, as a booking of its own.
  return RunBooking(PrepareApplyPendingCreditNoteToARCard(ctx, slot, record));
}

dao::Result<std::vector<QString>> PendingARCardLines(ARContext& ctx, int slot, const QString& customerCode,
                                                     const QString& groupProduct) {
  dao::Result<dao::Database> summary = InvoiceSlotSummary(ctx, slot);
  if (!summary) return summary.error();
  // A snapshot serves because rows are only read; both keys go through KeyText to match the stored
  // form.
  dao::Result<dao::Recordset> rows =
      summary->openRecordset(dao::Query(PendingARCardTableName(ctx.siteSuffix()))
                                 .where("CustomerCode = ? And GroupProduct = ?",
                                        {dao::Value::text(KeyText(dao::Value::text(customerCode))),
                                         dao::Value::text(KeyText(dao::Value::text(groupProduct)))})
                                 .orderBy("DateTRN, NumberTRN"),
                             dao::RecordsetType::Snapshot);
  std::vector<QString> lines;
  if (!rows) {
    // A missing table lists nothing instead of failing.
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return lines;
    return rows.error();
  }
  for (; !rows->eof();) {
    dao::Result<double> date = AmountOf(*rows, QStringLiteral("DateTRN"));
    if (!date) return date.error();
    // The date is read as a number, so each line starts with its day number in 20 characters.
    QString line = si::text::NumberTextField(*date, 20);
    for (const char* name : {"NumberTRN", "ReferenceNumber"}) {
      dao::Result<dao::Value> value = OptionalValue(*rows, QString::fromLatin1(name));
      if (!value) return value.error();
      // NumberTRN and ReferenceNumber are trimmed, then padded or cut to 20 characters by Field.
      line += Field(si::text::Trim(value->toTextOr()));
    }
    for (const char* name :
         {"SalesAmount", "PaymentAmount", "CreditNoteAmount", "DebetNoteAmount", "TaxAmount", "CreditTerm"}) {
      dao::Result<double> amount = AmountOf(*rows, QString::fromLatin1(name));
      if (!amount) return amount.error();
      // Six numeric columns follow, giving 20 + 2×20 + 6×20 = 180 characters per line.
      line += si::text::NumberTextField(*amount, 20);
    }
    lines.push_back(line);
    // A failing moveNext ends the listing with its error rather than returning a partial list.
    if (dao::Status s = rows->moveNext(); !s) return s.error();
  }
  return lines;
}

}  // namespace si::ar
