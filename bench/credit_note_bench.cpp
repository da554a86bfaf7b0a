// Applies credit notes to the invoices of a pre-booked AR card over the invoice socket, one
// request-reply round trip each, over 1 and over 8 concurrent connections: every other note is a
// partial note against its invoice ("@@SendCNToPayInvoiceNumber@@"), the others are direct notes that
// settle their invoice ("@@SendCNDirectToUpdateAR@@"), which then moves with its entry into the year's
// archive.
//
// Against the floor of one note:
//   protocol floor: the same round trip, with the same request frame, against an echo server on
//                   loopback;
//   storage floor:  the reads and writes of one note (the invoice look-up, the invoice row's update, the
//                   re-read of the invoice's rows, the entry, for a settling note the archive rows and the
//                   card rows' deletes, the confirmation counter, the summary row, the log rows) by raw
//                   prepared SQLite statements in one transaction over the same two files (SvrSumSI with
//                   the history file attached), same journal mode (TRUNCATE) and sync (FULL).
// Goal: the time per note at most 1.5 times the floor. Rounds alternate the three measurements; the
// table shows medians, the ratio is the median of the rounds' ratios.
// Usage: credit_note_bench [notes per connection with 1 connection] [with 8 connections] [rounds]

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ar_load.h"

namespace {

using namespace si::bench;

// A settling invoice gets a direct note of its whole balance, the others a note of 300 against them.
QByteArray NoteCommand(const Invoice& invoice) {
  const QString number = QString::number(invoice.confirmNumber);
  if (invoice.settles) {
    return "@@SendCNDirectToUpdateAR@@" + FixedRecord(400, {{1, invoice.outlet},
                                                       {21, QStringLiteral("G1")},
                                                       {41, number},
                                                       {61, QStringLiteral("1100")},
                                                       {81, QStringLiteral("DCN-") + invoice.number},
                                                       {121, QStringLiteral("45357")},
                                                       {301, invoice.number},
                                                       {381, QStringLiteral("G1")}})
                                              .toLatin1();
  }
  return "@@SendCNToPayInvoiceNumber@@" + FixedRecord(1560, {{1, QStringLiteral("45357")},
                                                        {21, QStringLiteral("CN-") + invoice.number},
                                                        {41, invoice.outlet},
                                                        {121, invoice.number},
                                                        {281, number},
                                                        {301, QStringLiteral("300")},
                                                        {1521, QStringLiteral("G1")}})
                                              .toLatin1();
}

// One note's reads and writes by raw prepared statements, over copies of the server's two files.
class StorageFloor {
 public:
  explicit StorageFloor(const QString& folder) : raw_(folder) {
    const std::string site = kSite;
    const std::string card = "main.\"DetailARCard" + site + "\"";
    const std::string byType = " AND (TypeOfTRN = 9 OR TypeOfTRN = 16) ORDER BY DateTRN, NumberTRN";
    const std::string bySales = " AND SalesAmount > 0 ORDER BY DateTRN, NumberTRN";
    const std::string find = "SELECT _rid, CustomerCode, DateTRN, NumberTRN, CreditNoteAmount FROM " + card +
                             " WHERE CustomerCode = ?1 AND ServerConfirmNumber = ?3";
    const std::string sums =
        "SELECT SalesAmount, PaymentAmount, CreditNoteAmount, DebetNoteAmount, TaxAmount FROM " + card +
        " WHERE CustomerCode = ?1 AND NumberTRN = ?2 AND ServerConfirmNumber = ?3";
    findByType_ = raw_.prepare(find + byType);
    findBySales_ = raw_.prepare(find + bySales);
    sumsByType_ = raw_.prepare(sums + byType);
    sumsBySales_ = raw_.prepare(sums + bySales);
    update_ = raw_.prepare(
        "UPDATE " + card +
        " SET CreditNoteAmount = ?2, DocumentName = 'AR-WS', DocumentNote = ?3, PaymentDate = 45357 "
        "WHERE _rid = ?1");
    entry_ = raw_.prepare(
        "INSERT INTO " + card +
        " (DateTRN, NumberTRN, CustomerCode, ServerConfirmNumber, ReferenceNumber, DocumentName, "
        "DocumentNote, PaymentDate, TypeOfTRN, PaymentAmount, SalesAmount, CreditNoteAmount, "
        "DebetNoteAmount, TaxAmount, CreditTerm) VALUES (45357, ?2, ?1, ?3, ' ', 'AR-WS', ?2, "
        "45357, ?5, 0, 0, ?4, 0, 0, 0)");
    settledMove_ = raw_.prepareSettledMove();
    counter_ = raw_.prepareConfirmCounter();
    summary_ =
        raw_.prepare("SELECT _rid, NumberOfInvoice, CreditNoteAmount FROM main.\"ARSummaryOutlet" + site +
                     "\" WHERE OutletCode = ?1 AND GroupProductCode = 'G1' ORDER BY OutletCode LIMIT 1");
    summaryUpdate_ = raw_.prepare("UPDATE main.\"ARSummaryOutlet" + site +
                                  "\" SET NumberOfInvoice = ?2, CreditNoteAmount = ?3 WHERE _rid = ?1");
    noteLog_ = raw_.prepare(
        "INSERT INTO h.\"InvoiceLogCNDirectFilePeriod20240302" + site +
        "\" (ServerConfirmNumber, DateTRN, NumberTRN, TypeOfTRN, DualAgreeNumber, UnderSubRoute, "
        "CustomerCode, CustomerType, CreditTerm, CreditRemain, SalesmanCode, Hierarchie, "
        "NumberOfItems, PaymentMethod, TermOfPayment, NominalValue, AllDiscountValue, TaxValue, "
        "OtherFixDiscountValue, Division) VALUES (1, 45357, ?1, 22, ' ', ' ', ?2, ' ', 0, ?3, ' ', "
        "' ', 1, 1, 0, ?3, 0, 0, 0, 'G1                  ')");
    paymentLog_ =
        raw_.prepare("INSERT INTO h.\"ARServerLogPayment20240302" + site +
                     "\" (DateTRN, TransactionNumber, ReferenceDate, ReferenceNumber, DocumentName, "
                     "DocumentNote, CollectedBy, CustomerCode, CustomerType, CreditLimit, CreditRemain, "
                     "PaymentAmount, PayToInvoiceNumber, OriginalInvoiceValue, SalesInvoiceBalance, "
                     "NewBalance, SIConfirmNumber, Division) VALUES (45357, ?1, 45357, ' ', 'AR-WS', ?4, "
                     "' ', ?2, ' ', 0, 0, ?3, ?4, 0, 0, 0, 'BENCH/SI/0000001', '$G1$')");
  }

  // One request's reads and writes in one transaction.
  void apply(const Invoice& invoice) {
    const double amount = invoice.settles ? 1100 : 300;
    sqlite3_stmt* find = invoice.settles ? findBySales_ : findByType_;
    sqlite3_stmt* sums = invoice.settles ? sumsBySales_ : sumsByType_;
    raw_.exec("BEGIN IMMEDIATE");
    RawFiles::bindKey(find, invoice);
    sqlite3_int64 rid = 0;
    double credited = 0;
    if (sqlite3_step(find) == SQLITE_ROW) {
      rid = sqlite3_column_int64(find, 0);
      credited = sqlite3_column_double(find, 4);
    }
    sqlite3_reset(find);
    sqlite3_bind_int64(update_, 1, rid);
    sqlite3_bind_double(update_, 2, credited + amount);
    RawFiles::bindText(update_, 3, invoice.number);
    RawFiles::done(update_);
    RawFiles::bindKey(sums, invoice);
    RawFiles::done(sums);
    RawFiles::bindKey(entry_, invoice);
    sqlite3_bind_double(entry_, 4, amount);
    sqlite3_bind_int(entry_, 5, invoice.settles ? 22 : 12);
    RawFiles::done(entry_);
    if (invoice.settles) RawFiles::moveInvoice(settledMove_, invoice);
    RawFiles::done(counter_);
    RawFiles::updateSummary(summary_, summaryUpdate_, invoice, amount);
    if (invoice.settles) {
      RawFiles::bindText(noteLog_, 1, QStringLiteral("DCN-") + invoice.number);
      RawFiles::bindText(noteLog_, 2, invoice.outlet);
      sqlite3_bind_double(noteLog_, 3, amount);
      RawFiles::done(noteLog_);
    }
    RawFiles::bindText(paymentLog_, 1, QStringLiteral("CN-") + invoice.number);
    RawFiles::bindText(paymentLog_, 2, invoice.outlet);
    sqlite3_bind_double(paymentLog_, 3, amount);
    RawFiles::bindText(paymentLog_, 4, invoice.number);
    RawFiles::done(paymentLog_);
    raw_.exec("COMMIT");
  }

 private:
  RawFiles raw_;
  sqlite3_stmt* findByType_ = nullptr;
  sqlite3_stmt* findBySales_ = nullptr;
  sqlite3_stmt* sumsByType_ = nullptr;
  sqlite3_stmt* sumsBySales_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* entry_ = nullptr;
  RawFiles::SettledMove settledMove_;
  sqlite3_stmt* counter_ = nullptr;
  sqlite3_stmt* summary_ = nullptr;
  sqlite3_stmt* summaryUpdate_ = nullptr;
  sqlite3_stmt* noteLog_ = nullptr;
  sqlite3_stmt* paymentLog_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  const FloorBench bench{"credit note bench: one round trip a note, every other one a settling direct note",
                         "notes/s",
                         "ms/note",
                         &NoteCommand,
                         QByteArrayLiteral("-Accepted@@"),
                         [](Server& server) { return server.invoice.port(); },
                         &StorageFloorOf<StorageFloor>};
  return FloorMain(argc, argv, bench);
}
