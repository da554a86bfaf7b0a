/*
 * Books AR-direct entries, both those sent by a work-station and those read by the AR data import.
 * Both paths take a confirmation number, write one card row and add to the outlet's summary row,
 * all from one EntryAmounts. The work-station path then writes a record to the current week's
 * invoice log. The import path instead keeps the entry as GLPending in the import's pending table
 * until the sibling servers take it. ImportFiles holds the import's handles for one run.
 * ImportEntryState sorts a key into New, Exist or a pending stage, and ImportEntryTaken moves a
 * pending entry to CallCyclePending or deletes it.
 */
#include "ar/ar_direct.h"

#include <optional>

#include "ar/ar_direct_record.h"
#include "ar/ar_tables.h"
#include "ar/booking.h"
#include "ar/import_pending_layout.h"
#include "ar/invoice_totals.h"
#include "ar/request_record.h"
#include "ar/slot_files.h"
#include "dao/open_or_create.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "database/confirm_numbers.h"
#include "database/layouts/ar_layouts.h"
#include "database/layouts/log_layouts.h"
#include "text/money.h"

namespace si::ar {

namespace {

using namespace ardirect;

// The entry's amounts, each taken to the cent once as the entry is booked: the card, the summary and
// the log are all written from these.
struct EntryAmounts {
  // Read once from the record, so the card, the summary and the log all get the same values.
  double gross, tax, payment, creditNote, discount, otherDiscount;

  explicit EntryAmounts(const RequestRecord& r)
      : gross(r.amount(kGross)),
        tax(r.amount(kTax)),
        payment(r.amount(kPayment)),
        creditNote(r.amount(kCreditNote)),
        discount(r.amount(kDiscount)),
        otherDiscount(r.amount(kOtherDiscount)) {}
  // The gross includes the tax: the card and the summary book the entry as the posting books an invoice.
  double sales() const { return TotalsOf(gross, tax).sales; }
};

// Appends one TypeOfTRN 16 row to the site's card, creating the table when missing. CreditTerm is
// the record's term as a number, and GroupProduct is skipped on cards that lack the column.
dao::Status PostToARCard(dao::Database& summaryDb, const QString& site, int number, const RequestRecord& r,
                         const EntryAmounts& amounts) {
  const QString table = ARCardTableName(site);
  dao::Result<dao::Recordset> card =
      dao::openOrCreate(summaryDb, table, [&] { return database::CreateARCardTable(summaryDb, table); });
  if (!card) return card.error();
  if (dao::Status s = card->addNew(); !s) return s;
  if (dao::Status s = SetColumns(*card, {{"ServerConfirmNumber", dao::Value::single(number)},
                                         {"DateTRN", r.date(kDate)},
                                         {"CustomerCode", r.stored(kCustomer)},
                                         {"NumberTRN", r.stored(kNumber)},
                                         {"TypeOfTRN", dao::Value::integer(16)},
                                         {"ReferenceNumber", r.stored(kReference)},
                                         {"PaymentAmount", dao::Value::dbl(amounts.payment)},
                                         {"CreditNoteAmount", dao::Value::dbl(amounts.creditNote)},
                                         {"DebetNoteAmount", dao::Value::dbl(0)},
                                         {"TaxAmount", dao::Value::dbl(amounts.tax)},
                                         {"SalesAmount", dao::Value::dbl(amounts.sales())},
                                         {"CreditTerm", dao::Value::dbl(r.number(kTerm))}});
      !s) {
    return s;
  }
  if (dao::Status s = SetOptionalColumn(*card, QStringLiteral("GroupProduct"), r.stored(kGroup)); !s)
    return s;
  return card->update();
}

// Updates the summary row that EditSummaryRow opens for the entry's customer and group. The
// open-invoice count goes up by one, and each amount is added to what the row already holds rather
// than replacing it.
dao::Status PostToARSummary(dao::Database& summaryDb, const QString& site, const RequestRecord& r,
                            const EntryAmounts& amounts) {
  dao::Result<dao::Recordset> row =
      EditSummaryRow(summaryDb, ARSummaryTableName(site), r.stored(kCustomer), r.stored(kGroup));
  if (!row) return row.error();
  dao::Result<dao::Value> invoices = row->value(QStringLiteral("NumberOfInvoice"));
  if (!invoices) return invoices.error();
  // A held count that InvoiceCountOf cannot read ends the posting with its error before anything
  // is set.
  const dao::Result<qint64> held = InvoiceCountOf(*invoices);
  if (!held) return held.error();
  if (dao::Status s = SetColumns(*row, {{"OutletCode", r.stored(kCustomer)},
                                        {"SubRouteCode", r.stored(kSubRoute)},
                                        {"SalesmanCode", r.stored(kSalesman)},
                                        {"NumberOfInvoice", dao::Value::integer(*held + 1)}});
      !s) {
    return s;
  }
  if (dao::Status s = AddTo(*row, "PaymentAmount", amounts.payment); !s) return s;
  if (dao::Status s = AddTo(*row, "CreditNoteAmount", amounts.creditNote); !s) return s;
  if (dao::Status s = AddTo(*row, "TaxAmount", amounts.tax); !s) return s;
  if (dao::Status s = AddTo(*row, "SalesAmount", amounts.sales()); !s) return s;
  return row->update();
}

// Writes the work-station entry's record to the week's log table, named from the period code and
// trimmed site and created when missing. Example: gross 110, tax 10, discount 5, payment 20 and
// credit note 0 give a NominalValue of 105 and an AllDiscountValue of 25, each rounded to the
// cent.
dao::Status LogToInvoiceLog(dao::Database& historyDb, const QString& periodCode, const QString& site,
                            int number, const RequestRecord& r, const EntryAmounts& amounts) {
  const QString table = QStringLiteral("InvoiceLogFilePeriod") + periodCode + site;
  dao::Result<dao::Recordset> log =
      dao::openOrCreate(historyDb, table, [&] { return database::CreateInvoiceLogTable(historyDb, table); });
  if (!log) return log.error();
  if (dao::Status s = log->addNew(); !s) return s;
  // The number fields go to their columns as text: a column that cannot convert it refuses the entry.
  if (dao::Status s = SetColumns(
          *log,
          {{"ServerConfirmNumber", dao::Value::single(number)},
           {"DateTRN", r.date(kDate)},
           {"NumberTRN", r.stored(kNumber)},
           {"TypeOfTRN", dao::Value::integer(16)},
           {"DualAgreeNumber", r.stored(kReference)},
           {"CustomerCode", r.stored(kCustomer)},
           {"CustomerType", r.stored(kCustomerType)},
           {"UnderSubRoute", r.stored(kSubRoute)},
           {"CreditTerm", r.columnText(kCreditTerm)},
           {"CreditRemain", r.columnText(kCreditRemain)},
           {"SalesmanCode", r.stored(kSalesman)},
           {"Hierarchie", r.stored(kHierarchy, kHierarchyWidth)},
           {"NumberOfItems", r.columnText(kItems)},
           {"PaymentMethod", r.columnText(kPaymentMethod)},
           {"TermOfPayment", r.columnText(kTerm)},
           {"NominalValue", dao::Value::dbl(text::Cents(amounts.gross - amounts.tax + amounts.discount))},
           {"AllDiscountValue",
            dao::Value::dbl(text::Cents(amounts.discount + amounts.payment + amounts.creditNote))},
           {"TaxValue", dao::Value::dbl(amounts.tax)},
           {"OtherFixDiscountValue", dao::Value::dbl(amounts.otherDiscount)}});
      !s) {
    return s;
  }
  // The product group keeps its blanks.
  if (dao::Status s = SetReceivedDivision(*log, r.raw(kGroup)); !s) return s;
  return log->update();
}

// Whether NumberTRN stands on the card; a missing table is "not there".
dao::Result<bool> OnCard(dao::Database& summaryDb, const QString& site, const QString& number) {
  // Reads at most one matching row, read-only; any customer's row counts.
  auto rows = summaryDb.openRecordset(
      dao::Query(ARCardTableName(site)).where("NumberTRN = ?", {dao::Value::text(number)}).firstRow(),
      dao::RecordsetType::Snapshot);
  if (!rows) {
    // A site whose card table does not exist yet has no numbers on it.
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return false;
    return rows.error();
  }
  return !rows->eof();
}

// The import's stages of an entry still to send, as stored.
constexpr int kGLPending = 1;
constexpr int kCallCyclePending = 2;

// The same three fields, in the same order, that KeepPending stores and PendingEntry matches on.
ImportEntryKey KeyOf(const RequestRecord& r) {
  return {r.key(kCustomer), r.key(kNumber), r.key(kGroup)};
}

// A row kept without a customer or group, or without the record that booked it (Null), matches no key:
// nothing could be sent for it.
dao::Query PendingEntry(const QString& site, const ImportEntryKey& key) {
  // The two record halves must both be present, so a kept row that lost its record is never
  // reported as still to send.
  return dao::Query(ImportPendingTableName(site))
      .where(
          "NumberTRN = ? And CustomerCode = ? And GroupProduct = ? And ARDirectRecord1 Is Not Null And "
          "ARDirectRecord2 Is Not Null",
          {dao::Value::text(key.number), dao::Value::text(key.customer), dao::Value::text(key.group)})
      .firstRow();
}

// The entry still to send under `key`; none when there is none (a missing table holds none).
dao::Result<std::optional<ImportEntry>> Pending(dao::Database& summaryDb, const QString& site,
                                                const ImportEntryKey& key) {
  auto rows = summaryDb.openRecordset(PendingEntry(site, key), dao::RecordsetType::Snapshot);
  if (!rows) {
    // No pending table yet means nothing is pending, not an error.
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return std::optional<ImportEntry>();
    return rows.error();
  }
  if (rows->eof()) return std::optional<ImportEntry>();
  dao::Result<dao::Value> stage = rows->value(QStringLiteral("Stage"));
  dao::Result<dao::Value> first = rows->value(QStringLiteral("ARDirectRecord1"));
  dao::Result<dao::Value> second = rows->value(QStringLiteral("ARDirectRecord2"));
  // All three columns must read; the first failure is returned and no entry is built.
  for (const dao::Result<dao::Value>* read : {&stage, &first, &second}) {
    if (!*read) return read->error();
  }
  // Any Stage other than 2, including Null read as 0, is taken as GLPending; the command is
  // rebuilt from the two stored halves.
  return std::optional<ImportEntry>(ImportEntry{
      stage->toLongOr(0) == kCallCyclePending ? ImportStage::CallCyclePending : ImportStage::GLPending,
      CommandOfStoredRecord(first->toTextOr(), second->toTextOr())});
}

// A booked entry waits for the GL server, with the command text that booked it; the table is made once
// when missing.
dao::Status KeepPending(dao::Database& summaryDb, const QString& site, const ImportEntryKey& key,
                        const RequestRecord& r, const QString& commandText) {
  // The command text is kept as two halves in two columns and joined again by
  // CommandOfStoredRecord when read.
  const auto [first, second] = StoredRecordOf(commandText);
  const QString table = ImportPendingTableName(site);
  dao::Result<dao::Recordset> pending = dao::openOrCreate(
      summaryDb, table, [&] { return database::CreateImportPendingTable(summaryDb, table); });
  if (!pending) return pending.error();
  if (dao::Status s = pending->addNew(); !s) return s;
  // A newly kept entry always starts at the GL server's turn.
  if (dao::Status s = SetColumns(*pending, {{"NumberTRN", dao::Value::text(key.number)},
                                            {"Stage", dao::Value::integer(kGLPending)},
                                            {"SubRouteCode", r.stored(kSubRoute)},
                                            {"SalesmanCode", r.stored(kSalesman)},
                                            {"CustomerCode", dao::Value::text(key.customer)},
                                            {"GroupProduct", dao::Value::text(key.group)},
                                            {"ARDirectRecord1", dao::Value::text(first)},
                                            {"ARDirectRecord2", dao::Value::text(second)}});
      !s) {
    return s;
  }
  return pending->update();
}

}  // namespace

// The files are opened here, outside any transaction; a failed open ends the booking as Failed
// before anything is written. The booking keeps ctx by reference, so ctx must outlive it, and
// holds its own copy of the handles and of the parsed record.
ARBooking PrepareARDirectEntry(ARContext& ctx, int slot, const QString& record) {
  dao::Result<SlotFiles> opened = SlotSummaryAndHistory(ctx, slot);
  if (!opened) return ARBooking::Ended(AROutcome::Failed(opened.error()));
  SlotFiles files = *opened;
  // The history file goes in the attached list because the log record is written to it inside the
  // same booking.
  return {std::nullopt, files.summaryDb, {files.historyDb},
          [&ctx, files, r = RequestRecord(record)]() mutable -> dao::Result<AROutcome> {
            const QString site = ctx.siteSuffix();
            // The number is taken inside the booking, so it is part of the transaction that the
            // card, summary and log writes belong to.
            dao::Result<int> number = database::NextConfirmNumber(files.summaryDb, site, ctx.workingDate);
            if (!number) return number.error();
            const EntryAmounts amounts(r);
            // Card, then summary, then log; the first failure returns its error and the booking is
            // rolled back, so no partial entry stays.
            if (dao::Status s = PostToARCard(files.summaryDb, site, *number, r, amounts); !s)
              return s.error();
            if (dao::Status s = PostToARSummary(files.summaryDb, site, r, amounts); !s) return s.error();
            if (dao::Status s = LogToInvoiceLog(files.historyDb, files.periodCode, site, *number, r, amounts);
                !s)
              return s.error();
            return AROutcome::Applied(*number);
          }};
}

AROutcome PostARDirectEntry(ARContext& ctx, int slot, const QString& record) {
  // Prepares and runs the booking at once, outside any group.
  return RunBooking(PrepareARDirectEntry(ctx, slot, record));
}

dao::Status ImportFiles::open() {
  // Opening again first drops the handles, archives and list of an earlier open.
  close();
  const auto year = database::CurrentWeekYear(ctx_.currentPeriod);
  // Without a current week nothing is opened, since the archive years come from it.
  if (!year) return database::NoCurrentWeekError();
  // Opened through the protocol, not the per-slot openers, so the import's handles are its own.
  auto opened = ctx_.protocol.Open(database::FileOpeners::SvrSumSI());
  if (!opened) return opened.error();
  summaryDb_ = *opened;
  // A booking writes ReferenceNumber, which a card of an older layout lacks.
  if (dao::Status kept = ctx_.openers.layouts().keepSummaryTables(summaryDb_, ctx_.siteSuffix()); !kept) {
    close();
    return kept;
  }
  // Archives of the current week's year; firstArchiveYear_ makes archiveTables cover the year
  // before as well.
  archives_.emplace(ctx_.openers, ctx_.siteSuffix(), year->toInt());
  firstArchiveYear_ = year->toInt() - 1;
  // After the card, an older record's rows take their record and key from it. What is left unanswered
  // is read from the record itself, so an open that ends after its upgrade loses none of it.
  dao::Result<std::vector<ArchiveTables::Table>> tables = archiveTables();
  if (!tables) {
    close();
    return tables.error();
  }
  // The pending table is upgraded with the archive tables in hand, before its entries are read.
  if (dao::Status kept = KeepImportPendingLayout(summaryDb_, ctx_.siteSuffix(), *tables); !kept) {
    close();
    return kept;
  }
  dao::Result<std::vector<UnsendableEntry>> left = UnsendableEntries(summaryDb_, ctx_.siteSuffix());
  if (!left) {
    close();
    return left.error();
  }
  // Kept until forgetLeftUnsent, so the operator can be told of them first.
  leftUnsent_ = std::move(*left);
  return {};
}

// Also run by open and the destructor; it leaves the object as it was before open.
void ImportFiles::close() {
  summaryDb_.close();
  summaryDb_ = {};
  archives_.reset();
  leftUnsent_.clear();
}

dao::Status ImportFiles::forgetLeftUnsent() {
  // With nothing to forget, the database is not touched.
  if (leftUnsent_.empty()) return {};
  if (dao::Status s = ForgetUnsendableEntries(summaryDb_, ctx_.siteSuffix()); !s) return s;
  // The list is cleared only after the rows were removed, so a failed removal leaves them to be
  // named again.
  leftUnsent_.clear();
  return {};
}

// Needs a successful open(), which alone sets archives_; the tables are looked up anew on each
// call, so a table created since open is found.
dao::Result<std::vector<ArchiveTables::Table>> ImportFiles::archiveTables() {
  return archives_->fromYear(firstArchiveYear_);
}

ImportEntryKey ImportEntryKeyOf(const QString& commandText) {
  // kImportRecordStart is a 1-based character position, hence the minus one for mid.
  return KeyOf(RequestRecord(commandText.mid(kImportRecordStart - 1)));
}

dao::Result<ImportEntry> ImportEntryState(ImportFiles& files, const ImportEntryKey& key) {
  const QString site = files.ctx_.siteSuffix();
  dao::Result<std::optional<ImportEntry>> pending = Pending(files.summaryDb_, site, key);
  if (!pending) return pending.error();
  // A pending entry is returned with its stored stage and command, before the card or archives are
  // looked at.
  if (*pending) return **pending;
  dao::Result<bool> found = OnCard(files.summaryDb_, site, key.number);
  // The archives are searched only when the card read succeeded and found nothing; a card read
  // error is returned as it is.
  if (found && !*found) {
    dao::Result<std::vector<ArchiveTables::Table>> tables = files.archiveTables();
    found = tables ? HoldsInvoice(*tables, dao::Value::text(key.number), dao::Value::null()) : tables.error();
  }
  if (!found) return found.error();
  // Exist and New carry no command; only pending entries have one.
  return ImportEntry{*found ? ImportStage::Exist : ImportStage::New, {}};
}

dao::Result<ImportEntry> AcceptDataFromFileImport(ImportFiles& files, const QString& commandText) {
  const RequestRecord r(commandText.mid(kImportRecordStart - 1));
  const ImportEntryKey key = KeyOf(r);
  dao::Result<ImportEntry> state = ImportEntryState(files, key);
  // A read error, or an entry in any stage other than New, comes back unchanged and writes
  // nothing.
  if (!state || state->stage != ImportStage::New) return state;
  dao::Database& summaryDb = files.summaryDb_;
  const ARContext& ctx = files.ctx_;
  const QString site = ctx.siteSuffix();

  // Only SvrSumSI takes part: the import path writes no log record, so no history file is
  // attached.
  const AROutcome booked = RunBooking(summaryDb, {}, [&]() -> dao::Result<AROutcome> {
    dao::Result<int> confirm = database::NextConfirmNumber(summaryDb, site, ctx.workingDate);
    if (!confirm) return confirm.error();
    const EntryAmounts amounts(r);
    if (dao::Status s = PostToARCard(summaryDb, site, *confirm, r, amounts); !s) return s.error();
    if (dao::Status s = PostToARSummary(summaryDb, site, r, amounts); !s) return s.error();
    if (dao::Status s = KeepPending(summaryDb, site, key, r, commandText); !s) return s.error();
    return AROutcome::Applied(*confirm);
  });
  // The booking did not commit: its error is returned, and nothing was written and no number kept.
  if (!booked.applied()) return booked.error;
  // The text as the record keeps it, so that the siblings get the same whichever run sends it.
  const auto [first, second] = StoredRecordOf(commandText);
  return ImportEntry{ImportStage::GLPending, CommandOfStoredRecord(first, second)};
}

dao::Status ImportEntryTaken(ImportFiles& files, const ImportEntryKey& key, ImportStage taken) {
  auto rows =
      files.summaryDb_.openRecordset(PendingEntry(files.ctx_.siteSuffix(), key), dao::RecordsetType::Dynaset);
  if (!rows) return rows.error();
  // No matching pending row: nothing to move on, and this counts as success.
  if (rows->eof()) return {};
  // Every stage other than GLPending means the call-cycle server's turn is done, so the row is
  // deleted.
  if (taken != ImportStage::GLPending) return rows->deleteRow();
  if (dao::Status s = rows->edit(); !s) return s;
  if (dao::Status s = rows->setValue(QStringLiteral("Stage"), dao::Value::integer(kCallCyclePending)); !s)
    return s;
  return rows->update();
}

}  // namespace si::ar
