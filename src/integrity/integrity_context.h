#pragma once

#include <QString>

#include "database/current_period.h"
#include "database/openers.h"
#include "integrity/missing_data.h"
#include "integrity/own_element.h"
#include "net/sibling_lookups.h"

// What the recalculation, the verifications and the missing-data records work with; owned by the
// application (or a test) and held by reference, so the handshake's changes are seen by the next request.
namespace si::integrity {

struct IntegrityContext {
  database::FileOpeners& openers;
  const database::CurrentPeriod& period;  // the current week: the archive year
  const double& workingDate;              // day serial; ToDayDate of archived rows
  const QString& siteCode;                // as handed out; names use it trimmed
  const net::LookupContext& lookups;      // a report connection's customer look-ups
  OwnJobContext own;                      // element 0
  MissingDataFiles missing;               // the missing-data databases in the program folder

  QString siteSuffix() const { return siteCode.trimmed(); }
};

}  // namespace si::integrity
