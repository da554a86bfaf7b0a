#pragma once

#include <qcoro/qcorotask.h>

#include "ar/ar_context.h"
#include "net/conn_ref.h"

namespace si::dispatch {

// The booking, committed with the postings ready beside it when the server gathers them (alone when
// the context has no group committer). Its outcome touches the slot only after the commit, so a group
// that fails leaves nothing to put back. It is booked only while `conn` still holds its slot.
QCoro::Task<ar::AROutcome> BookInGroup(ar::ARContext& ctx, net::ConnRef conn, ar::ARBooking booking);

}  // namespace si::dispatch
