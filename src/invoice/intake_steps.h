#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "invoice/intake_slot.h"
#include "invoice/invoice_context.h"
#include "net/conn_ref.h"

// The four steps of the invoice intake on the transaction socket and their follow-ups. Each runs as
// one request of its connection, with its own copy of the command text (the whole text from the
// token on), and answers with a single reply under the slot's watchdog:
//   "@@RequestToSendNewInvoice@@"        -> "@@SI-ReadyToAccept@@"                 (3701 ms, 150 resends)
//   "@@SendInvoiceHeaderToSIServer@@"    -> "@@SendingInvoiceHeader-Accepted@@"    (3701 ms, 150 resends)
//   "@@SendInvoiceDetailToSIServer@@"    -> "@@SendingInvoiceDetail-Accepted@@" + line number
//                                                                                  (3701 ms, 4500 resends)
//   "@@EOF-DetailInvoice@@"              -> "@@SendingAllInvoice-Completed@@C/SI/" + 7 digits
//                                                                                  (3701 ms, 450 resends)
// A header or line that cannot be staged, and an invoice that cannot be posted, are answered
// "@@SendingInvoice-Error@@" (3701 ms, resent without limit) and leave the step's arrival state.
namespace si::invoice {

// The InvoiceIntakeState values: odd while a step works, even once its work is done.
enum IntakeState : qint16 {
  kRequestArrived = 1,
  kTablesCleared = 2,
  kHeaderArrived = 3,
  kHeaderStaged = 4,
  kLineArrived = 5,
  kLineStaged = 6,
  kEndArrived = 7,
  kInvoicePosted = 8,
};

inline constexpr char kReadyToAccept[] = "@@SI-ReadyToAccept@@";
inline constexpr char kHeaderAccepted[] = "@@SendingInvoiceHeader-Accepted@@";
inline constexpr char kLineAccepted[] = "@@SendingInvoiceDetail-Accepted@@";
inline constexpr char kInvoiceCompleted[] = "@@SendingAllInvoice-Completed@@";
inline constexpr char kInvoiceError[] = "@@SendingInvoice-Error@@";

QCoro::Task<> RequestToSendNewInvoice(InvoiceContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> SendInvoiceHeader(InvoiceContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> SendInvoiceDetail(InvoiceContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> EndOfInvoice(InvoiceContext& ctx, net::ConnRef conn, QByteArray command);

// "-FoUp": the reply of the slot's last step again, with that reply's period and limit, when that
// step is `step` (an accepted reply or a refusal); otherwise nothing. Stages, numbers and posts
// nothing. It runs only on a connection that serves no other request (the socket's table sees to
// that), so the step it asks about has ended.
QCoro::Task<> IntakeFollowUp(net::ConnRef conn, IntakeStep step);

}  // namespace si::invoice
