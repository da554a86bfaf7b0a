#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

#include "dao/recordset.h"
#include "net/report_dispatch.h"
#include "reports/report_context.h"

// The invoice headers of one week, narrowed by a day, a wildcard pattern on one of ten columns and a
// payment kind, streamed one acknowledged 72-field record at a time.
namespace si::reports {

// The places of the record's fields among the recordset's fields (-1 where the table lacks one), found
// once per query.
std::vector<int> InvoiceHeaderLogPlaces(const dao::Recordset& rows);
// The 1,981-character record of the current header row.
QString InvoiceHeaderLogRecord(const dao::Recordset& row, const std::vector<int>& places);

// "@@GetInvoiceFromServerLogPeriod@@".
QCoro::Task<> SendInvoiceLogFromServer(ReportContext& ctx, net::ReportRequest request);

}  // namespace si::reports
