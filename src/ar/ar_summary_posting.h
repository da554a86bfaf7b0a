#pragma once

#include <QString>

#include "dao/database.h"
#include "dao/result.h"

namespace si::ar {

// Adds the credit sale staged in tmpInvoiceHeader<slot> to its outlet's row of ARSummaryOutlet<SiteCode>
// in SvrSumSI: the row of the trimmed OutletCode and GroupProduct, created with zero amounts (and the
// summary table with it) when missing. NumberOfInvoice grows by Installment when that is above 0, else
// by 1; TaxAmount by TotalTaxAmount; SalesAmount by TotalNetValue, then less TotalTaxAmount. Nothing is
// rounded; a missing amount counts as 0. SubRouteCode, SalesmanCode and OutletType take the header's
// values (an empty one stored as one blank).
//
// Runs after PostInvoiceToARCard booked the invoice, inside the caller's transaction. A count that does
// not fit NumberOfInvoice (16-bit) fails the posting.
dao::Status PostInvoiceToARSummary(dao::Database& summaryDb, int slot, const QString& siteSuffix);

}  // namespace si::ar
