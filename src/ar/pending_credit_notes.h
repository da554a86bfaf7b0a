#pragma once

#include <QString>

#include <vector>

#include "ar/ar_context.h"
#include "dao/result.h"

// Credit notes held as pending AR: a credit-note row in PendingDetailARCard<SiteCode> and a running sum
// per outlet and product group in PendingARSummaryOutlet<SiteCode>, both in SvrSumSI; later listed and
// applied, in part or whole, to one open invoice. Invoice-family slots.
namespace si::ar {

// "@@SaveToPendingAR@@SendCNToPayInvoiceNumber@@" with a CreditNoteRecord: the amount is the one at
// 1541 when it is not 0, else the one at 301; the pending row (TypeOfTRN 12, the invoice's number at
// 281 read leniently) and the pending summary (the amount added, or a new row counting 1 invoice) are
// written with a new confirmation number for the reply, in one transaction; the two tables are
// created when missing. Refused without a current week or when a value does not fit its column.
AROutcome SaveCreditNoteToPendingAR(ARContext& ctx, int slot, const QString& record);
// The same save made ready for a transaction of its caller's (a group's).
ARBooking PrepareSaveCreditNoteToPendingAR(ARContext& ctx, int slot, const QString& record);

// "@@SendCNToUpdateAR@@" with a PendingCreditNoteApplyRecord: the customer's (1) pending row with the
// reference at 21 (the one saved for the invoice at 41 where that reference has one, else the first)
// credits the amount at 61 to the customer's invoice row with the confirmation number at 41 and a
// SalesAmount above 0: the invoice row takes the amount and the pending row's document texts, an entry
// with the pending row's reference, texts and kind is appended, a settled invoice moves to the archive,
// the customer's summary row of the invoice row's product group takes the amount, the pending row is
// lowered by it (deleted when that was exactly what was left), and the payment log gets a row with a new
// confirmation number; all in one transaction. Refused, nothing changed, without a current week, when
// the number at 41 is not a number, or when no pending row or no invoice row matches.
// PendingARSummaryOutlet is left as it is.
AROutcome ApplyPendingCreditNoteToARCard(ARContext& ctx, int slot, const QString& record);
// The same application made ready for a transaction of its caller's (a group's).
ARBooking PrepareApplyPendingCreditNoteToARCard(ARContext& ctx, int slot, const QString& record);

// The pending rows of a customer and product group in DateTRN, NumberTRN order, each as the 180
// characters of its list record: DateTRN as a day number, NumberTRN, ReferenceNumber, then SalesAmount,
// PaymentAmount, CreditNoteAmount, DebetNoteAmount, TaxAmount and CreditTerm as their shortest decimal
// text, each left-justified in 20 characters. A missing table has no rows; nothing is created.
dao::Result<std::vector<QString>> PendingARCardLines(ARContext& ctx, int slot, const QString& customerCode,
                                                     const QString& groupProduct);

}  // namespace si::ar
