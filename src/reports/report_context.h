#pragma once

#include <QString>

#include "ar/ar_context.h"
#include "ar/settled_invoice_archive.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "net/sibling_lookups.h"

namespace si::reports {

// The process values the AR reports read, owned by the application (or a test) and held by reference,
// so a change made by the server-master handshake is seen by the next request.
struct ReportContext {
  database::OpenProtocol& protocol;  // the open protocol under the openers
  database::FileOpeners& openers;    // per-slot handles of the report and transaction families
  const double& workingDate;         // day serial of the business date
  const QString& siteCode;           // as handed out; table names use it trimmed
  net::LookupContext lookups;        // the customer look-ups at the call-cycle server

  QString siteSuffix() const { return siteCode.trimmed(); }
};

}  // namespace si::reports
