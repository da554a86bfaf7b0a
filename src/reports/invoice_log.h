#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "dao/recordset.h"
#include "net/report_dispatch.h"
#include "reports/report_context.h"

// The invoice headers of one week, narrowed by a day, a wildcard pattern on one of ten columns and a
// payment kind, streamed one acknowledged 72-field record at a time.
namespace si::reports {

// The 1,981-character record of the current header row.
QString InvoiceHeaderLogRecord(const dao::Recordset& row);

// "@@GetInvoiceFromServerLogPeriod@@".
QCoro::Task<> SendInvoiceLogFromServer(ReportContext& ctx, net::ReportRequest request);

}  // namespace si::reports
