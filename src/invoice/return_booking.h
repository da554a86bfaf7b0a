#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "invoice/invoice_context.h"
#include "net/conn_ref.h"

namespace si::invoice {

// "@@SaveCallCycle@@" (the token at character 2): books a returned quantity against one item cost
// record and answers "@@SendingInvoiceNumberForReturn-Accepted@@" + ConfirmNumberText (701 ms, resent
// without limit). A booked return takes a confirmation number in the booking's transaction; a request
// that books nothing takes none and carries the number 0 ("C/SI/0000000").
QCoro::Task<> SaveCallCycle(InvoiceContext& ctx, net::ConnRef conn, QByteArray command);

}  // namespace si::invoice
