#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "integrity/own_element.h"
#include "net/scheduler.h"

// The two runs that ask the call-cycle server about every outlet of the AR summary, one question at a
// time on element 0, in outlet-code order. Every look-up is bounded, and the end steps always run.
namespace si::integrity {

// Counted failures of the fill (not found or no answer) after which a not-found outlet is asked once
// and skipped, and the next look-up without answer ends the fill.
inline constexpr int kFillFailureLimit = 25;

// Asks about every row of `table` (ARSummaryOutlet<Site>); each outlet the server does not know is
// recorded as a missing customer by the look-up's hook. No AR data changes. Progress on the wait
// window. A second run while element 0 is busy is ignored and logged; no answer from the server ends
// the run (logged).
QCoro::Task<void> VerifyARSummaryWithMasterCustomer(OwnJobContext& context, QString table);

// Starts the verification of `table` as a server job of its own: the asking connection is free at once
// and the job goes on when the station leaves.
void StartVerifyARSummaryWithMasterCustomer(OwnJobContext& context, QString table, net::Scheduler& scheduler,
                                            net::OperationRegistry& registry);

// The start-up's fill: every row of `table` without an outlet type gets the outlet type of the
// customer record. A type the column cannot hold leaves its row as it was (logged). The wait window is
// left to the start-up.
QCoro::Task<void> FillMissingOutletTypes(OwnJobContext& context, QString table);

}  // namespace si::integrity
