#pragma once

#include <QString>

#include "ar/ar_context.h"
#include "dao/result.h"

// Read-only questions about what a customer owes. Nothing here writes or creates a table; a missing
// table reads as no rows, a missing value as 0.
namespace si::ar {

// The open invoices of one customer and product group: every card row of TypeOfTRN 9 or 16, settled
// or not, is overdue when DateTRN + CreditTerm days lies before the working date, else not; each pair
// holds the row count and the sum of the rows' OpenBalance, unrounded.
struct InvoicePosition {
  qint32 overdueCount = 0;
  double overdueSum = 0;
  qint32 otherCount = 0;
  double otherSum = 0;
};
// Through the transaction-family slot's SvrSumSI handle.
dao::Result<InvoicePosition> TotalInvoicePosition(ARContext& ctx, int slot, const QString& customerCode,
                                                  const QString& groupProduct);

// The OpenBalance of the outlet's AR summary row of that product group (the first, when there are
// several), unrounded; 0 without one. Through the invoice-family slot's SvrSumSI handle.
dao::Result<double> OutletGroupARBalance(ARContext& ctx, int slot, const QString& outletCode,
                                         const QString& groupProduct);

}  // namespace si::ar
