// Pays invoices of a pre-booked AR card over the transaction socket ("@@SendingARPayment@@", one
// request-reply round trip each), over 1 and over 8 concurrent connections; every other payment
// settles its invoice, which then moves with its payment entry into the year's archive.
//
// Against the floor of one payment:
//   protocol floor: the same round trip, with the same request frame, against an echo server on
//                   loopback;
//   storage floor:  the reads and writes of one payment (the invoice look-ups, the invoice row's update,
//                   the payment entry, for a settling payment the archive rows and the card rows'
//                   deletes, the confirmation counter, the summary row, the payment log row) by raw
//                   prepared SQLite statements in one transaction over the same two files (SvrSumSI with
//                   the history file attached), same journal mode (TRUNCATE) and sync (FULL).
// Goal: the time per payment at most 1.5 times the floor. Rounds alternate the three measurements; the
// table shows medians, the ratio is the median of the rounds' ratios.
// Usage: payment_bench [payments per connection with 1 connection] [with 8 connections] [rounds]

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ar_load.h"

namespace {

using namespace si::bench;

QByteArray PaymentCommand(const Invoice& invoice) {
  const QString record = FixedRecord(480, {{1, QStringLiteral("PAY-") + invoice.number},
                                           {21, QStringLiteral("45357")},
                                           {201, invoice.outlet},
                                           {241, invoice.number},
                                           {301, invoice.settles ? QStringLiteral("1100") : QStringLiteral("300")},
                                           {321, QString::number(invoice.confirmNumber)},
                                           {441, QStringLiteral("45357")},
                                           {461, QStringLiteral("G1")}});
  return "@@SendingARPayment@@xxxxx" + record.toLatin1();
}

// One payment's reads and writes by raw prepared statements, over copies of the server's two files.
class StorageFloor {
 public:
  explicit StorageFloor(const QString& folder) : raw_(folder) {
    const std::string site = kSite;
    const std::string card = "main.\"DetailARCard" + site + "\"";
    const std::string key =
        " WHERE CustomerCode = ?1 AND NumberTRN = ?2 AND ServerConfirmNumber = ?3 AND (TypeOfTRN = 9 OR "
        "TypeOfTRN = 16) AND GroupProduct = 'G1'";
    lookUp_ = raw_.prepare(
        "SELECT _rid, SalesAmount, TaxAmount, PaymentAmount, CreditNoteAmount, DebetNoteAmount, "
        "GiroAccepted, DateTRN FROM " +
        card + key + " AND DateTRN = 45357 ORDER BY DateTRN, NumberTRN");
    sums_ =
        raw_.prepare("SELECT SalesAmount, PaymentAmount, CreditNoteAmount, DebetNoteAmount, TaxAmount FROM " +
                     card + key + " ORDER BY DateTRN, NumberTRN");
    update_ =
        raw_.prepare("UPDATE " + card +
                     " SET PaymentAmount = ?2, DocumentName = ' ', DocumentNote = ' ', PaymentDate = 45357 "
                     "WHERE _rid = ?1");
    entry_ = raw_.prepare(
        "INSERT INTO " + card +
        " (DateTRN, NumberTRN, CustomerCode, ServerConfirmNumber, ReferenceNumber, DocumentName, "
        "DocumentNote, PaymentDate, TypeOfTRN, PaymentAmount, SalesAmount, CreditNoteAmount, "
        "DebetNoteAmount, TaxAmount, CreditTerm, GroupProduct) VALUES (45357, ?2, ?1, ?3, ' ', "
        "' ', ' ', 45357, 13, ?4, 0, 0, 0, 0, 0, 'G1')");
    settledMove_ = raw_.prepareSettledMove();
    counter_ = raw_.prepareConfirmCounter();
    summary_ = raw_.prepare("SELECT _rid, NumberOfInvoice, PaymentAmount FROM main.\"ARSummaryOutlet" + site +
                            "\" WHERE OutletCode = ?1 AND GroupProductCode = 'G1' LIMIT 1");
    summaryUpdate_ = raw_.prepare("UPDATE main.\"ARSummaryOutlet" + site +
                                  "\" SET NumberOfInvoice = ?2, PaymentAmount = ?3 WHERE _rid = ?1");
    log_ = raw_.prepare(
        "INSERT INTO h.\"ARServerLogPayment20240302" + site +
        "\" (DateTRN, TransactionNumber, ReferenceDate, ReferenceNumber, DocumentName, DocumentNote, "
        "CollectedBy, CustomerCode, CustomerType, CreditLimit, CreditRemain, PaymentAmount, "
        "PayToInvoiceNumber, OriginalInvoiceValue, SalesInvoiceBalance, NewBalance, "
        "SIConfirmNumber, Division) VALUES (45357, ?1, 0, ' ', ' ', ' ', ' ', ?2, ' ', 0, 0, ?3, "
        "?4, 0, 0, 0, 'BENCH/SI/0000001', 'G1')");
  }
  // One request's reads and writes in one transaction.
  void apply(const Invoice& invoice) {
    const double amount = invoice.settles ? 1100 : 300;
    raw_.exec("BEGIN IMMEDIATE");
    RawFiles::bindKey(lookUp_, invoice);
    sqlite3_int64 rid = 0;
    double paid = 0;
    if (sqlite3_step(lookUp_) == SQLITE_ROW) {
      rid = sqlite3_column_int64(lookUp_, 0);
      paid = sqlite3_column_double(lookUp_, 3);
    }
    sqlite3_reset(lookUp_);
    RawFiles::bindKey(sums_, invoice);
    RawFiles::done(sums_);
    sqlite3_bind_int64(update_, 1, rid);
    sqlite3_bind_double(update_, 2, paid + amount);
    RawFiles::done(update_);
    RawFiles::bindKey(entry_, invoice);
    sqlite3_bind_double(entry_, 4, amount);
    RawFiles::done(entry_);
    if (invoice.settles) RawFiles::moveInvoice(settledMove_, invoice);
    RawFiles::done(counter_);
    RawFiles::updateSummary(summary_, summaryUpdate_, invoice, amount);
    RawFiles::bindText(log_, 1, QStringLiteral("PAY-") + invoice.number);
    RawFiles::bindText(log_, 2, invoice.outlet);
    sqlite3_bind_double(log_, 3, amount);
    RawFiles::bindText(log_, 4, invoice.number);
    RawFiles::done(log_);
    raw_.exec("COMMIT");
  }

 private:
  RawFiles raw_;
  sqlite3_stmt* lookUp_ = nullptr;
  sqlite3_stmt* sums_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* entry_ = nullptr;
  RawFiles::SettledMove settledMove_;
  sqlite3_stmt* counter_ = nullptr;
  sqlite3_stmt* summary_ = nullptr;
  sqlite3_stmt* summaryUpdate_ = nullptr;
  sqlite3_stmt* log_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  const FloorBench bench{"payment bench: one round trip a payment, every other one settling",
                         "payments/s",
                         "ms/payment",
                         &PaymentCommand,
                         QByteArrayLiteral("(ARPaymentTransactionAccepted)C/SI/"),
                         [](Server& server) { return server.transaction.port(); },
                         &StorageFloorOf<StorageFloor>};
  return FloorMain(argc, argv, bench);
}
