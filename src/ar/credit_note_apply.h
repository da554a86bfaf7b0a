#pragma once

#include <QString>

#include <optional>

#include "ar/ar_context.h"
#include "ar/slot_files.h"
#include "dao/result.h"
#include "dao/value.h"

// What the three ways of applying a credit note to one open invoice share: the invoice row takes the
// amount and the note's document texts, a credit-note entry is appended, a settled invoice moves to
// the archive of the current week's year, and the outlet's AR summary row of the invoice row's product
// group takes the amount. Runs inside the caller's transaction over SvrSumSI and the history file; the
// caller takes the number and writes the logs.
namespace si::ar {

// How the invoice of a note is recognised on the card.
enum class CreditNoteInvoiceRule {
  OpenInvoiceType,  // TypeOfTRN 9 or 16; the balance sums leave out rows whose SalesAmount is below 0
  PositiveSales,    // SalesAmount above 0, whatever the type
};

// The archive member that moves a settled invoice, given the note's confirmation number.
using CreditNoteArchiveMember = dao::Status (*)(ArchiveFiles&, const QString&, const QString&, const QString&,
                                                double);

struct CreditNoteBooking {
  QString customerCode;                 // key text of the request
  std::optional<double> confirmNumber;  // the invoice's number as the request names it; nullopt finds nothing
  CreditNoteInvoiceRule rule = CreditNoteInvoiceRule::OpenInvoiceType;
  double amount = 0;
  // The invoice row and the entry take these.
  dao::Value documentName;
  dao::Value documentNote;
  dao::Value paymentDate;
  // The entry's own.
  dao::Value referenceNumber;
  dao::Value typeOfTRN;
  CreditNoteArchiveMember archive = nullptr;
};

struct CreditNoteBooked {
  bool found = false;    // false: no invoice row, nothing written
  bool settled = false;  // the invoice moved to the archive
};

// The card table's rows are sums of Double values; a balance that rounds to 0.00 or below settles.
// A missing summary table or row is skipped and logged; any other failure is returned.
dao::Result<CreditNoteBooked> BookCreditNote(ARContext& ctx, SlotFiles& files, const CreditNoteBooking& b);

}  // namespace si::ar
