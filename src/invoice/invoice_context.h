#pragma once

#include <QString>

#include "database/current_period.h"
#include "database/group_commit.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "invoice/posting_route.h"
#include "invoice/previous_week_log.h"
#include "platform/business_clock.h"

namespace si::invoice {

// The process values the invoice intake reads, owned elsewhere (the application's server context, or
// a test) and held here by reference, so a change made by the server-master handshake is seen by the
// next request. VersionField and ConnectionPassword reach the wire through the connection core's
// ServiceIdentity.
struct InvoiceContext {
  database::OpenProtocol& protocol;              // the open protocol under the openers
  database::FileOpeners& openers;                // per-slot handles of the transaction family
  const database::CurrentPeriod& currentPeriod;  // LocalPeriodWeek 0: no current week
  const double& workingDate;                     // day serial of the business date
  const QString& siteCode;                       // as handed out; table names use it trimmed
  const QString& computerName;                   // this station's name (at most 7 characters)
  platform::BusinessClock& clock;                // "the computer's date" (cost-record purge, file times)
  QString programFolder;                         // where the Error...<slot> files go
  InvoicePostingSteps route;                     // the postings beyond the logs and cost records
  // Where end steps commit together; none: each commits alone.
  database::GroupCommit* groupCommit = nullptr;
  // Where the end step also looks for an invoice already logged; kept from one invoice to the next.
  PreviousWeekLog previousWeek{};

  QString siteSuffix() const { return siteCode.trimmed(); }
};

}  // namespace si::invoice
