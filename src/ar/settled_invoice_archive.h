#pragma once

#include <QString>

#include <optional>

#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/result.h"
#include "database/current_layouts.h"
#include "database/current_period.h"

// The yearly archive of settled invoices. When an invoice is settled, every AR card row of it (the
// invoice row and the payment and credit-note rows booked against it) moves from DetailARCard<SiteCode>
// in SvrSumSI to DetailARCard<SiteCode>Year<yyyy> in the history file of year yyyy. The caller decides
// that the invoice is settled and keeps the outlet's AR summary right itself.
namespace si::ar {

// Where an invoice moves to, and the process values of the move.
struct ArchiveFiles {
  dao::Database summaryDb;  // SvrSumSI, holding the AR card
  dao::Database historyDb;  // the history file of archiveYear, writable
  QString archiveYear;      // four digits
  double workingDate = 0;   // day serial; every archived row's ToDayDate
  // Brings an archive table of an older layout to the current one before rows go into it; none: as is.
  database::CurrentLayouts* layouts = nullptr;
};

// The archive year of the payment, giro and credit-note paths: the year of the current week.
std::optional<QString> ArchiveYearOfPeriod(const database::CurrentPeriod& period);
// The archive year of the AR detail report's clean-up: the calendar year of the working date.
std::optional<QString> ArchiveYearOfWorkingDate(double workingDate);

// The four members that move a settled invoice. Each moves every row of the card with the customer
// code, NumberTRN and confirmation number given (whatever its product group), in DateTRN, NumberTRN
// order, and deletes it from the card: all rows in one transaction, so either all move or none does and
// the card is unchanged. The archive table is created in the history file when missing (and kept even
// when nothing is selected). The confirmation number is the one the caller's look-up found the invoice
// by, never read again from the request.
//
// The transaction is the caller's when the caller already has one spanning both files (a savepoint of
// it), else its own; a caller holding a transaction on SvrSumSI alone cannot have the history file join.
//
// Archived amounts, by the card row's TypeOfTRN (never by its SalesAmount: an AR-direct entry of tax
// alone has sales 0):
//   9 or 16, the invoice row: ...ForTRN all five as on the row; the other members SalesAmount and
//              TaxAmount, and of the other three what the invoice's own payment and note rows do not
//              carry: 0 for a sales invoice, whose row only sums them, an AR-direct entry's own paid and
//              credited amounts (so readers never count a payment both on the invoice row and on its
//              own row, nor lose one that no other row carries). The first invoice row takes the
//              entries' part off, to the cent;
//   any other, a payment or note row: with SalesAmount 0, SalesAmount and TaxAmount 0 and PaymentAmount,
//              CreditNoteAmount, DebetNoteAmount as on the row; with any other or a missing
//              SalesAmount, all five as on the row.
// A missing amount is archived as 0.

// After a payment or a giro clearance (transaction family).
dao::Status ArchiveSettledInvoiceForTRN(ArchiveFiles& files, const QString& arCardTable,
                                        const QString& customerCode, const QString& numberTRN,
                                        double confirmNumber);
// After a credit note against an invoice.
dao::Status ArchiveSettledInvoiceForCNToPay(ArchiveFiles& files, const QString& arCardTable,
                                            const QString& customerCode, const QString& numberTRN,
                                            double confirmNumber);
// After a pending or a direct credit note.
dao::Status ArchiveSettledInvoiceForCNUpdate(ArchiveFiles& files, const QString& arCardTable,
                                             const QString& customerCode, const QString& numberTRN,
                                             double confirmNumber);
// The AR detail report meeting an invoice that is already settled (archive year: ArchiveYearOfWorkingDate).
dao::Status ArchiveSettledInvoiceForReport(ArchiveFiles& files, const QString& arCardTable,
                                           const QString& customerCode, const QString& numberTRN,
                                           float confirmNumber);

// The AR recalculation's one-row copy: appends the card row on which `cardRow` stands to the archive,
// with the caller's customer code and all five amounts as on the row. A payment or note row (TypeOfTRN
// other than 9 and 16) keeps its ReferenceNumber, as the other members keep it; the invoice row's stays
// empty, and so do DocumentName, DocumentNote and PaymentDate. The card row stays: the caller deletes
// it, inside its own transaction, once this succeeded.
dao::Status ArchiveARCardRowForRecalc(ArchiveFiles& files, const QString& arCardTable,
                                      const QString& customerCode, const dao::Recordset& cardRow);

}  // namespace si::ar
