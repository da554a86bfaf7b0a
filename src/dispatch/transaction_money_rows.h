#pragma once

#include <optional>

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "ar/ar_context.h"
#include "net/conn_ref.h"

// The transaction socket's payment, giro and AR-direct rows. Each cuts its payload from the command
// text, runs its AR operation, and answers with a single reply (701 ms, sent again while the watchdog
// fires) built from the slot's TransactionResult, TransactionErrorCode and CurrentConfirmNumber:
//   "@@SendingARPayment@@" (payload from 26)           -> "(ARPaymentTransactionAccepted)C/SI/nnnnnnn"
//   "@@SendingGiroToClearanceAR@@" (29)                -> the same, the number padded to 20, then the echo
//                                                         number (payload 321..340) padded to 20
//   "@@SendingARGiroPayment@@" (30)                    -> "(ARPaymentTransactionAccepted)C/SI/nnnnnnn"
//   "@@chequebilyetgirocancellation@@" (33, any case)  -> "@@CBGCancellationAccepted@@C/SI/nnnnnnn"
//   "@@denychequebilyetgiro@@" (25, any case)          -> "@@DenyCBGAccepted@@C/SI/nnnnnnn"
//   "@@SendingARDirectToARCard@@" (34)                 -> "(ARDirectTransactionAccepted)C/SI/nnnnnnn"
// or the row's "@@ERROR@@" text: the date text for code 300, the giro text for 400 (payment only).
// The payment and the clearance keep, per slot, the reply they sent last (a refusal too); their
// "-FoUp" rows send it again, exactly, taking nothing; a slot that never served the step, or whose
// step is still being applied, gets no reply.
namespace si::dispatch {

QCoro::Task<> ApplyARPaymentRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> ARPaymentFollowUpRow(net::ConnRef conn);
QCoro::Task<> ApplyGiroClearanceRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> GiroClearanceFollowUpRow(net::ConnRef conn);
QCoro::Task<> RegisterGiroRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> CancelGiroRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> DenyGiroRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> PostARDirectRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command);

// The echo number of a giro clearance: payload characters 321..340 read as a number, taken to the
// nearest whole number (a half to the even one); 0 when there is none; nullopt when it does not fit 32
// bits (invalid input: the clearance is refused).
std::optional<qint32> ClearanceEchoNumber(const QByteArray& payload);

}  // namespace si::dispatch
