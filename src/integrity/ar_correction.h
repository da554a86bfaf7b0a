#pragma once

#include <QString>

#include <optional>

#include "ar/settled_invoice_archive.h"
#include "dao/database.h"
#include "dao/query.h"
#include "dao/result.h"

// Carries a recalculated invoice header's new totals into the AR card and the AR summary of SvrSumSI,
// and moves the invoice to the yearly archive once it is settled. The caller holds the transaction
// that spans the summary file and the archive year's file: a refused write returns its error, and the
// caller rolls the whole invoice back. A selection that finds no row is a skip, not a failure.
namespace si::integrity {

// The header row as the recalculation has just rewritten it.
struct RewrittenHeader {
  double dateInvoice = 0;  // day serial
  QString numberInvoice;   // a sales invoice holds "/S", a credit note "/C" (case counts)
  QString outletCode;      // the card's CustomerCode and the summary's OutletCode
  QString groupProduct;    // a sales invoice's summary GroupProductCode; a credit note's own group
  double totalTaxAmount = 0;
  double totalNetValue = 0;  // tax included
  std::optional<double> previousNetValue;  // as the header said before; none when it held no value
};

// The rewrite left the header's net value as it was, to the cent: it changed other totals (its cost).
bool NetValueUnchanged(const RewrittenHeader& header);

enum class DocumentKind { SalesInvoice, CreditNote, Other };
DocumentKind KindOf(const QString& numberInvoice);

// The note entries a return document made on the card of `customer`: its number as their reference, of
// any kind but an invoice row's (9, 16) or a payment's (13).
dao::Query NoteEntries(const QString& cardTable, const QString& document, const QString& customer);

// The card row of the document and a summary row of its outlet corrected by the difference: a sales
// invoice's totals booked as the posting books them (ar::TotalsOf) on its invoice row (kind 9 or 16) and
// in the summary row of its product group; a credit note's amount on the note's entry (the document's
// number as its reference, of a kind that is neither an invoice row's nor a payment's), on the invoice
// row the entry was booked against (its outlet, date, number and confirmation number) and in the summary
// row of that invoice row's group (none when that row is not found). A card row whose amount already
// agrees after rounding to whole units is left alone, and so is everything after it; so is a credit
// note whose net value the rewrite did not change. The caller decides beforehand whether a credit note's
// document may be corrected at all (one note entry and nothing else credits it).
dao::Status CorrectARForRecalculatedInvoice(dao::Database& summaryDb, const QString& siteSuffix,
                                            const RewrittenHeader& header);

// What the settlement found of the document's own invoice rows.
struct Settlement {
  double openBalance = 0;  // what they owe, to the cent; 0 without any
  // Paid or credited beyond what the invoice is worth: it stays on the card owing less than 0, for the
  // operator to refund or credit. An invoice of negative value that nothing paid is not over-paid.
  bool overPaid = false;
};

// When the document's own invoice rows (kind 9 or 16, whatever their size; they carry their payments and
// notes) owe exactly nothing in cents, every card row of it is copied to the archive year's table and
// deleted. A document with no invoice row, or one that owes less than nothing, stays on the card: the
// summary is never touched here, so an invoice archived while over-paid would leave its excess in the
// summary with nothing on the card to show for it.
dao::Result<Settlement> ArchiveSettledInvoiceForRecalc(ar::ArchiveFiles& files, const QString& siteSuffix,
                                                       const RewrittenHeader& header);

}  // namespace si::integrity
