#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "dao/recordset.h"
#include "invoice/invoice_context.h"
#include "net/conn_ref.h"

// An outlet's invoice lines and the lines of one invoice, from the item cost records, streamed one
// record a message on the transaction socket:
//   "@@GetInvoiceListOutlet@@" + outlet (25..44) + invoice-number pattern (45..64)
//       -> "@@SendingSIInvoiceList@@" + InvoiceListRecord per row, then "@@AllSIInvoiceList-EOF@@"
//   station prefix (32) + "@@FINDInvoiceNumber@@" + outlet (54..73) + length n (74..75) + number
//       -> "@@SendingInvoiceNumber@@" + InvoiceItemRecord per row, then "@@EndOfSendingInvoiceNumber@@";
//          "@@ERRORFindInvoiceNumber@@Invoice Number is not found !" when the outlet has no such invoice
// Each record waits for the slot's AckState under the 3701 ms watchdog: 1 the next row, 2 or 3 the
// closing message now, 5 nothing more; at a time-out the record goes again unless part of it is still
// being sent, in which case the stream waits for the client without watchdog; any other value sends
// the record again. The closing message goes once (list 701 ms, items 3701 ms), also after a column
// that reads Null (0 or blank).
namespace si::invoice {

// 340 characters: item, date, number, quantities, prices and discounts as NumberText, bonus columns.
QString InvoiceListRecord(const dao::Recordset& row);
// 380 characters: the item record, prices rounded per column (9, 9, 3, 9, 9; bonus value 4, other
// fixed discount 4, percent discount value 9 decimals).
QString InvoiceItemRecord(const dao::Recordset& row);

// A client's pattern in the engine's LIKE form: "*" and "?" stay wildcards, "#" and "[" match
// themselves.
QString InvoiceNumberPattern(const QString& clientPattern);

QCoro::Task<> SendInvoiceListOutlet(InvoiceContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> SendInvoiceItems(InvoiceContext& ctx, net::ConnRef conn, QByteArray command);

}  // namespace si::invoice
