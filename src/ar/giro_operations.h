#pragma once

#include <QString>

#include "ar/ar_context.h"

// The giro (cheque or bilyet giro) events of an invoice on the AR card. Each finds the open invoice
// row of its request's key (customer, invoice number, confirmation number, product group; the
// registration and clearance also the invoice date), takes the next confirmation number after every
// check and commits its writes with the number in one transaction; a request whose invoice is not on
// the card, or whose numeric keys are not numbers, is refused and takes no number. An empty
// GiroAccepted counts as 0. Each Prepare... does the checks and file opens and gives the booking, to
// run in its caller's transaction (a group's, or its own through RunBooking).
namespace si::ar {

// GiroRegistrationRecord: refused with 300 when its date (21) is not the working date; refused when
// the amount (171) rounded to whole units (half to even) exceeds the invoice's balance less its
// registered giros, also rounded. Adds the amount to GiroAccepted and sets GiroNumber (131) and
// GiroDueDate (151, a day number).
ARBooking PrepareGiroRegistration(ARContext& ctx, int slot, const QString& payload);
// GiroCancelRecord: confirms the denial; the invoice row is left as it is.
ARBooking PrepareGiroDenial(ARContext& ctx, int slot, const QString& payload);
// GiroCancelRecord: takes the amount (121) off GiroAccepted; nothing left: 0, " " and day 0; else the
// rest, "Cancel" and the working date.
ARBooking PrepareGiroCancellation(ARContext& ctx, int slot, const QString& payload);
// GiroClearanceRecord: the amount (41) rounded to 2 decimals moves from GiroAccepted to PaymentAmount
// (both rounded to 2 decimals; GiroAccepted may go below 0, which clears GiroNumber and dates
// GiroDueDate today); a PaymentEntry of the amount as sent is appended; a settled invoice moves into
// the archive; then the number, the AR summary and the payment log, in one transaction over SvrSumSI
// and the current week's history file. Without a current week it is refused.
AROutcome ApplyGiroClearance(ARContext& ctx, int slot, const QString& payload);
// The same clearance made ready for a transaction of its caller's (a group's).
ARBooking PrepareGiroClearance(ARContext& ctx, int slot, const QString& payload);

}  // namespace si::ar
