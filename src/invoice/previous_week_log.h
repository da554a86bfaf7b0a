#pragma once

#include <QString>

#include <optional>

#include "dao/database.h"
#include "dao/result.h"
#include "database/current_period.h"
#include "database/openers.h"
#include "invoice/layout_row.h"

namespace si::invoice {

// The header log of the week before the current one, where an invoice is found whose completion was lost
// before a restart that took the next week. Read only: a missing file or log holds nothing, and neither is
// made. At a year's start that log is in the year before's file, opened at the first look and kept for the
// next ones while it stays open (a close-all closes it).
class PreviousWeekLog {
 public:
  // The ServerConfirmNumber under which the previous week's header log holds the staged invoice (same
  // DateInvoice, same NumberInvoice ignoring letter case), or nullopt, also when no previous week is known.
  // `currentHistory` is the current week's history file, read when the previous week is of its year.
  // Never yields.
  dao::Result<std::optional<int>> find(database::FileOpeners& openers, const database::CurrentPeriod& period,
                                       const QString& siteSuffix, dao::Database& currentHistory,
                                       const LayoutRow& stagedHeader);

 private:
  QString year_;               // the year whose file earlierYear_ holds
  dao::Database earlierYear_;  // read-only
};

}  // namespace si::invoice
