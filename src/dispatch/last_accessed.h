#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "invoice/invoice_context.h"
#include "net/conn_ref.h"

// The last-access stamps: one-row tables of the summary database (SvrSumSI) with one text column
// LastUpdate, named "LastAccessed" + the trimmed SiteCode + a name the client gives. Only read here;
// nothing is created.
namespace si::dispatch {

inline constexpr char kDateTimeDetailsAccess[] = "@@DateTimeDetailsAccess@@";

// Which handle of the slot reads the summary database.
enum class StampHandle { InvoiceWorkDb, TrnCurrentDb };

// "LastAccessed" + the trimmed SiteCode + the trimmed name.
QString LastAccessedTableName(const QString& siteCode, const QString& name);

// The first row's LastUpdate, trimmed; one blank when the summary database or the table is missing, the
// table empty, the value Null or blank, the read failed, or the name cannot be a table name (only
// letters, digits and "_" can be). The error of a failed read goes to the slot's LastErrorText.
QString ReadLastAccessedStamp(invoice::InvoiceContext& ctx, StampHandle handle, const net::ConnRef& conn,
                              const QString& table);

// The invoice slot's AccessReplyPrefix + the stamp of its AccessTableName, 3701 ms, sent again while
// the watchdog fires. The reply is this request's own: a resend never takes another slot's stamp.
QCoro::Task<> SendDateTimeDetailsAccess(invoice::InvoiceContext& ctx, net::ConnRef conn);

// The same read through the transaction family's summary handle of the slot's number, the reply sent
// once without watchdog. No request of this server calls it.
QCoro::Task<> ReadSlotTableLastUpdate(invoice::InvoiceContext& ctx, net::ConnRef conn);

}  // namespace si::dispatch
