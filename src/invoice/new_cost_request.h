#pragma once

#include <qcoro/qcorotask.h>

#include "invoice/invoice_context.h"
#include "net/report_dispatch.h"

namespace si::invoice {

// The report socket's "@@SendingNewCOGSForItem@@" (operation "SaveNewCOGSForItem"): the new cost of
// an item (request.itemCode, request.newCost) goes, rounded to 2 decimals, into its cost records of
// invoices whose number contains "/so/"; then "@@SendingNewCOGSForItem-Accepted@@" (3701 ms, resent
// while the watchdog fires), also when nothing could be changed.
QCoro::Task<> SaveNewCOGSForItem(InvoiceContext& ctx, net::ReportRequest request);

}  // namespace si::invoice
