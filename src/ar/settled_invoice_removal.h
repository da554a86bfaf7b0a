#pragma once

#include <QString>

#include "ar/ar_context.h"
#include "ar/settled_invoice_archive.h"
#include "dao/database.h"
#include "dao/result.h"
#include "database/openers.h"

// The clean-up of an invoice that the AR detail report of one customer still finds on the AR card with
// nothing left to pay: its rows move to the archive of the working date's year and its outlet's AR
// summary row stops counting it. The summary file comes from the report family's opener, its AR tables
// at the current layout; the archive is brought to it by the openers' layouts.
namespace si::ar {

// The files and process values the clean-up reaches.
struct SettledCleanup {
  database::FileOpeners& openers;   // the archive year's history file, in a handle of the clean-up's own
  double workingDate = 0;           // day serial: names the archive year
  QString siteSuffix;               // SiteCode trimmed
};

enum class SettledRemoval {
  NotFound,           // no invoice row of that customer, group, number and confirmation number
  StillOpen,          // its rows leave a balance above 0 (rounded to 2 decimals)
  Archived,           // moved, and the summary row lost the invoice and its sums
  ArchivedNoSummary,  // moved; the outlet has no summary row in that group (logged)
};

// Checks the invoice over all its rows (types 9 and 16 with sales of 0 or more, any group) and, when
// settled, archives it and takes it off the summary row of the outlet and group: one transaction over
// SvrSumSI and the history file, so either both change or neither does. A failure is returned with
// nothing changed.
dao::Result<SettledRemoval> RemoveSettledInvoiceFromARSummary(SettledCleanup& cleanup, dao::Database& summaryDb,
                                                              const QString& customerCode,
                                                              const QString& groupProduct, float confirmNumber,
                                                              const QString& numberTRN);

}  // namespace si::ar
