#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "dao/result.h"
#include "invoice/invoice_context.h"
#include "net/conn_ref.h"

// Invoices a work-station sends again after the server lost them: each header and each line goes
// straight into the invoice logs of the week its message names, in that week's own yearly history file
// (created when missing), and a line of an invoice whose number holds "/S" into the item cost records
// too. Nothing is staged, numbered, or passed on to the AR card, the summary or the statistics; a
// message sent again any number of times stores nothing more. Each message is one transaction.
//
//   "@@Re-SendMissedDataHeader@@" + header -> "@@ReSendHeader-Accepted@@"  (3701 ms, sent once)
//   "@@Re-SendMissedDataDetail@@" + line   -> "@@ReSendDetail-Accepted@@"  (3701 ms, sent once)
//
// A message the logs cannot take (a value too long or out of range, a date or number key that is no
// number, no valid PeriodCode, a copy count above 32767) stores nothing and gets no reply; it is logged.
namespace si::invoice {

// The header message (the command text from character 28): the intake's header in positions 1..2210,
// then the confirmation number (2211, a number as text), GrossSales (2231) and the PeriodCode (2251).
// A header whose DateInvoice and NumberInvoice the week's header log holds already writes nothing.
// DetailRecNoStart follows the largest NoUrut of the week's detail log; DetailRecNoEnd adds
// NumberOfItem - 1 to it. Returns whether a row was written.
dao::Result<bool> StoreResentHeaderRow(InvoiceContext& ctx, qint16 slot, const QString& message);

// The line message (the command text from character 28): the intake's line in positions 1..920, then
// the invoice's extra discount (921), its gross (941), the outlet (961), the client's count of the
// invoice's identical lines (981; same date, number, item and order quantity) and the PeriodCode
// (1001). Copies are added until the week's detail log holds the count (each next NoUrut after the
// largest), and, for a number holding "/S", until the outlet's cost records hold it too.
struct ResentLineCopies {
  int logRows = 0;
  int costRows = 0;
};
dao::Result<ResentLineCopies> StoreResentDetailRows(InvoiceContext& ctx, qint16 slot, const QString& message);

QCoro::Task<> StoreResentInvoiceHeader(InvoiceContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> StoreResentInvoiceDetail(InvoiceContext& ctx, net::ConnRef conn, QByteArray command);

}  // namespace si::invoice
