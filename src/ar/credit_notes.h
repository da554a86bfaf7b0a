#pragma once

#include <QString>

#include "ar/ar_context.h"

// Credit notes applied at once to one open invoice of a customer, by an invoice-family slot. Each is
// booked whole or not at all, in one transaction over SvrSumSI and the current week's history file:
// the invoice row, the credit-note entry, the move of a settled invoice to the archive of the current
// week's year, the AR summary row, the next confirmation number and the log rows. A note is refused,
// with nothing written and no number taken, without a current week, when the invoice's confirmation
// number is not a number, when no invoice row matches, or when a value does not fit its column.
namespace si::ar {

// A CreditNoteRecord ("@@SendCNToPayInvoiceNumber@@", the record from character 29): the invoice is
// the customer's (41) row of TypeOfTRN 9 or 16 with the confirmation number at 281; it takes the
// amount (301), the document name (401), the client's invoice number (121) as DocumentNote and the
// working date; the entry is of TypeOfTRN 12; the summary row is of the invoice row's product group,
// whatever group 1521 names (the payment log keeps that one); one row goes to the payment log.
AROutcome ApplyCreditNoteToInvoice(ARContext& ctx, int slot, const QString& record);
// The same note made ready for a transaction of its caller's (a group's).
ARBooking PrepareCreditNoteToInvoice(ARContext& ctx, int slot, const QString& record);

// A DirectCreditNoteRecord ("@@SendCNDirectToUpdateAR@@", the record from character 27): the invoice
// is the customer's (1) row with the confirmation number at 41 and a SalesAmount above 0; it takes
// the amount (61), "AR-WS", the document note (301) and the note's date (121); the entry is of
// TypeOfTRN 22; the summary row is of the invoice row's product group, whatever group 21 names; one row
// goes to the direct credit-note log and one to the payment log, both with the note's number.
AROutcome ApplyDirectCreditNoteToARCard(ARContext& ctx, int slot, const QString& record);
// The same note made ready for a transaction of its caller's (a group's).
ARBooking PrepareDirectCreditNoteToARCard(ARContext& ctx, int slot, const QString& record);

}  // namespace si::ar
