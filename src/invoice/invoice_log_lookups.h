#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "invoice/invoice_context.h"
#include "net/conn_ref.h"

// Look-ups in the invoice-header logs and the status of a logged invoice, on the transaction socket:
//   "@@findinvoicereference@@" + reference (20, trailing blanks kept)
//       -> "@@ReferenceNumberFound@@" / "@@ReferenceNumberNotFound@@" (701 ms, resent while the
//          watchdog fires): the current week's log holds an invoice with that reference
//   "@@getallreference@@"
//       -> one "@@DualAgreeInfo@@" + DateInvoice (20) + ReferenceNumber (20) for every invoice of the
//          current week's log dated from the day before the working date on, each resent every 701 ms
//          until "@@DualAgreeInfo-Accepted@@", then "@@EOF-AllReference@@" once
//   "@@UpdateStatusFaktur@@" + PeriodCode, DateInvoice, NumberInvoice, UserID, Status (20 each)
//       -> "@@UpdateStatusDone@@" + the stored status (20), 3701 ms, sent once; 20 blanks when nothing
//          was changed (no such row, log or file, a date that is no number, a status beyond 16 bits)
// Without a current week nothing is found and the list is the end message alone. The current week's
// file is read, never created; a status is set in the file of the year its PeriodCode names, which is
// never created either.
namespace si::invoice {

QCoro::Task<> FindInvoiceReference(InvoiceContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> SendAllReferencesSinceYesterday(InvoiceContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> UpdateInvoiceStatus(InvoiceContext& ctx, net::ConnRef conn, QByteArray command);

// The status update itself: the status as stored on the last row changed, or nullopt when no row was.
// A failing write rolls back every row and is returned.
struct StatusUpdate {
  QString periodCode;
  QString date;  // a DayNumber
  QString number;
  QString user;
  QString status;  // read as a number
};
dao::Result<std::optional<qint16>> SetInvoiceStatus(InvoiceContext& ctx, const StatusUpdate& update);

}  // namespace si::invoice
