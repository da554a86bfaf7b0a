#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

#include "dao/database.h"
#include "dao/result.h"
#include "invoice/invoice_context.h"
#include "net/conn_ref.h"

// Invoices a work-station sends again after the server lost them: each header and each line goes
// straight into the invoice logs of the week its message names, in that week's own yearly history file
// (created when missing for the current week's year or the year before; of another year only an
// existing file takes it), with the week's logs at the current layout, and a line of an invoice whose
// number holds "/S" into the item cost records too. Nothing is staged, numbered, or passed on to the AR card, the summary or the statistics; a
// message sent again any number of times stores nothing more. Each message is written whole or not at
// all, committed with the postings ready beside it (one of another year's file commits in a group of
// its own).
//
//   "@@Re-SendMissedDataHeader@@" + header -> "@@ReSendHeader-Accepted@@"  (3701 ms, sent once)
//   "@@Re-SendMissedDataDetail@@" + line   -> "@@ReSendDetail-Accepted@@"  (3701 ms, sent once)
//
// A message the logs cannot take (a value too long or out of range, a date or number key that is no
// number, no PeriodCode of a week 01 to 05, a year whose file it may not make, a copy count above
// 32767), or whose group does not commit, stores nothing and gets no reply; it is logged.
namespace si::invoice {

// A re-sent message made ready outside any transaction: checked, its files open. `store` writes what
// the logs do not hold yet, looked up inside the transaction it runs in (over SvrSumSI and the
// history file), so a message sent twice in one group is stored once.
struct ResentPosting {
  dao::Database summaryDb;
  dao::Database historyDb;  // of the year the message's PeriodCode names
  std::function<dao::Status()> store;
};

// The header message (the command text from character 28): the intake's header in positions 1..2210,
// then the confirmation number (2211, a number as text), GrossSales (2231) and the PeriodCode (2251).
// A header whose DateInvoice and NumberInvoice the week's header log holds already writes nothing.
// DetailRecNoStart follows the largest NoUrut of the week's detail log; DetailRecNoEnd adds
// NumberOfItem - 1 to it.
dao::Result<ResentPosting> PrepareResentHeader(InvoiceContext& ctx, qint16 slot, const QString& message);

// The line message (the command text from character 28): the intake's line in positions 1..920, then
// the invoice's extra discount (921), its gross (941), the outlet (961), the client's count of the
// invoice's identical lines (981; same date, number, item and order quantity) and the PeriodCode
// (1001). Copies are added until the week's detail log holds the count (each next NoUrut after the
// largest), and, for a number holding "/S", until the outlet's cost records hold it too.
dao::Result<ResentPosting> PrepareResentDetail(InvoiceContext& ctx, qint16 slot, const QString& message);

QCoro::Task<> StoreResentInvoiceHeader(InvoiceContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> StoreResentInvoiceDetail(InvoiceContext& ctx, net::ConnRef conn, QByteArray command);

}  // namespace si::invoice
