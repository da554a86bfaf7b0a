#pragma once

#include <qcoro/qcorotask.h>

#include "net/report_dispatch.h"
#include "reports/report_context.h"

namespace si::reports {

// "@@findperformancedata@@": the twelve months of a year summed over the rows of the year's
// all-dimensions statistics that match up to three column = value filters, with progress every 50 rows.
QCoro::Task<> SendPerformanceSalesData(ReportContext& ctx, net::ReportRequest request);

}  // namespace si::reports
