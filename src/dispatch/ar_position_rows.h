#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "ar/ar_context.h"
#include "ar/ar_position.h"
#include "net/conn_ref.h"

// The rows that answer what a customer owes.
namespace si::dispatch {

// Invoice socket, "@@TestModule@@": outlet code 15-34, product group 35-54 (each trimmed); the slot's
// OutletGroupBalance is the outlet's AR summary balance for that group (0 without a row, or when it
// cannot be read), and the reply "@@SIModule-Exists@@" + that balance as its shortest decimal text,
// a single reply of 701 ms sent again while the watchdog fires.
QCoro::Task<> GetOutletGroupARBalanceRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command);

// Transaction socket, "@@InitializeNewCustomer@@": customer code 26-45, product group 46-65 (each
// trimmed); the reply "@@SendingTotalInvoicePositionFromSI@@" + the overdue count and sum, then the
// other count and sum, each its shortest decimal text left-justified in 20 characters (cut to 20),
// a single reply of 701 ms sent again while the watchdog fires. Always answered: a card that cannot
// be read counts nothing.
QCoro::Task<> SendTotalInvoicePositionRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command);

// The 117-character reply text.
QByteArray InvoicePositionReply(const ar::InvoicePosition& position);

}  // namespace si::dispatch
