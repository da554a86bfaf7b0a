#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "ar/ar_context.h"
#include "net/conn_ref.h"

// The transaction socket's rows that keep the AR card and summary in step with a work-station:
//   "@@Re-SendMissedARData@@" (payload from 24)  -> "@@ReSendARData-Accepted@@" once the line is
//       stored or found held, committed with the postings ready beside it; nothing for a line that
//       cannot be stored or whose group does not commit (logged)
//   "@@ChangingCustomerProperties-UpdateMasterSI@@" (payload from 46: 140 characters change the
//       outlet's sub-route, salesman and type, 120 the sub-route and salesman of a product group, any
//       other length nothing) -> "@@UpdateSIMaster-Accepted@@" (701 ms) whatever came of it (logged)
//   "@@UpdateDetailARCard@@" (payload from 23) -> "@@UpdateDetailARCardDone@@" + the new person in
//       charge in 20 characters; nothing when the rows could not be written (rolled back, logged)
// The replies go out under their watchdog (3701 ms unless given) and again while it fires.
namespace si::dispatch {

QCoro::Task<> StoreResentARLineRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> ChangeOutletInARSummaryRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command);
QCoro::Task<> UpdateARCardSalesmanRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command);

}  // namespace si::dispatch
