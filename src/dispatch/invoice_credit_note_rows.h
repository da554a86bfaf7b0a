#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "ar/ar_context.h"
#include "net/conn_ref.h"

// The invoice socket's credit-note rows. Each cuts its payload from the command text, applies it with
// the slot's BusyFlag at -1 (0 again on every exit), keeps the outcome in the slot's TransactionResult
// and CurrentConfirmNumber, and answers with a single reply (701 ms, sent again while the watchdog
// fires):
//   "@@SendCNToPayInvoiceNumber@@" (payload from 29) and
//   "@@SaveToPendingAR@@SendCNToPayInvoiceNumber@@" (46) -> "@@CNToPayInvoiceNumber-Accepted@@C/SI/nnnnnnn"
//        or "@@ERRORSAVECN@@Unable to Accept Credit Note for this Invoice-Number."
//   "@@SendCNToUpdateAR@@" (21)                          -> "@@CNToPayInvoiceNumberAfterPending-Accepted@@"
//        or "@@ERRORSAVECNAfterAR@@Unable to Accept Credit Note for this Invoice-Number."
//   "@@SendCNDirectToUpdateAR@@" (27)                    -> "@@CNToPayInvoiceNumberAfterPending-Accepted@@"
//        or "@@ERRORSAVECNAfterAR@@Unable to Accept CN DIrect for this Invoice-Number."
// The slot keeps the last reply of the first two rows and that of the direct note, a refusal too;
// "@@SendCNToPayInvoiceNumber-FoUp@@" and "@@SendCNDirect-FoUp@@" send it again, exactly, doing
// nothing else; a slot that never served the step, or whose step is being applied, gets no reply.
namespace si::dispatch {

QCoro::Task<> ApplyCreditNoteToInvoiceRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> SavePendingCreditNoteRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> ApplyPendingCreditNoteRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> ApplyDirectCreditNoteRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> CreditNoteFollowUpRow(net::ConnRef conn);
QCoro::Task<> DirectCreditNoteFollowUpRow(net::ConnRef conn);

// "@@GetAllARCardPending@@": the pending credit notes of the customer (characters 24-43) and product
// group (44-63), one "@@SendingDetailsSIPending@@" message a row in DateTRN, NumberTRN order, each
// acknowledged by the client or given up after 3701 ms (never sent twice); then
// "@@AllDetailsSIPending-EOF@@" followed by the last row message, or "@@AllDetailsSIPending-NoRecords@@"
// alone when there is no row. A connection closed meanwhile gets nothing more.
QCoro::Task<> SendPendingARCardLinesRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command);

}  // namespace si::dispatch
