#pragma once

#include <qcoro/qcorotask.h>

#include "net/report_dispatch.h"
#include "reports/report_context.h"

// One-message answers about one outlet or one product group, and the AR monitor.
namespace si::reports {

// "@@GetARReportSummaryOutlet@@": the outlet's open balance over all its summary rows and the number
// of its rows in the AR-card archive of the current period's year.
QCoro::Task<> SendARRecordSummaryOutlet(ReportContext& ctx, net::ReportRequest request);
// "@@FindDivisionCodeInAR@@": whether any summary row is of the product group.
QCoro::Task<> CheckDivisionCodeInAR(ReportContext& ctx, net::ReportRequest request);
// "@@FindARInServer@@": the outlet's sales, invoice count, open giros and overdue amount.
QCoro::Task<> SendCreditPosition(ReportContext& ctx, net::ReportRequest request);
// "@@ARMonitoring:@@": balance, overdue amount, count and invoice numbers of one outlet or "ALL".
QCoro::Task<> SendARMonitor(ReportContext& ctx, net::ReportRequest request);

}  // namespace si::reports
