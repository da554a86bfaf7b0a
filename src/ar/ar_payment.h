#pragma once

#include <QString>

#include "ar/ar_context.h"

namespace si::ar {

// An AR payment against one open invoice; `payload` is the ARPaymentRecord (the command text from its
// 26th character). Refused with 300 when its date (21) is not the working date, before anything is
// opened; refused (0) without a current week, when its numeric keys (321, 441) are not numbers or no
// invoice row matches (customer 201, number 241, confirmation number 321, product group 461, date 441);
// refused with 400 when the amount (301) exceeds the invoice's balance, rounded to 2 decimals, less
// the giros registered on it. Otherwise, in one transaction over SvrSumSI and the current week's
// history file: the invoice row takes the amount and the payment's document texts, a PaymentEntry is
// appended, a settled invoice (its rows' balance, rounded to 2 decimals, 0 or less) moves with every
// row booked against it into the archive of the current week's year, the next confirmation number is
// taken, the AR summary updated and the payment logged. Any failure rolls all of it back.
AROutcome ApplyARPayment(ARContext& ctx, int slot, const QString& payload);
// The same payment made ready for a transaction of its caller's (a group's).
ARBooking PrepareARPayment(ARContext& ctx, int slot, const QString& payload);

}  // namespace si::ar
