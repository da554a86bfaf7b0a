#pragma once

#include <QString>

#include "ar/ar_context.h"
#include "dao/database.h"
#include "dao/result.h"

namespace si::ar {

// The files a slot books into: SvrSumSI (TrnCurrentDb) and, for the bookings that
// log or archive, the current week's history file (TrnHistoryDb), writable and created when missing.
// A slot's handle is used again while it is open, writable, on the right file: an open through the
// open protocol costs more than a booking's writes.
struct SlotFiles {
  dao::Database summaryDb;
  dao::Database historyDb;  // closed unless asked for
  QString periodCode;       // the current week's PeriodCode (with the history file)
  QString year;             // its year: the archive year
};

dao::Result<dao::Database> SlotSummary(ARContext& ctx, int slot);
// SvrSumSI and the current week's history file; without a current week nothing is opened or created.
dao::Result<SlotFiles> SlotSummaryAndHistory(ARContext& ctx, int slot);

// The same for a slot of the invoice family (the credit notes): SvrSumSI in InvoiceWorkDb, the current
// week's history file in InvoiceHistoryDb.
dao::Result<dao::Database> InvoiceSlotSummary(ARContext& ctx, int slot);
dao::Result<SlotFiles> InvoiceSlotSummaryAndHistory(ARContext& ctx, int slot);

}  // namespace si::ar
