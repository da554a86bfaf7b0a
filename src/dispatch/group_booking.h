#pragma once

#include <qcoro/qcorotask.h>

#include "ar/ar_context.h"

namespace si::dispatch {

// The booking, committed with the postings ready beside it when the server gathers them (alone when
// the context has no group committer). Its outcome touches the slot only after the commit, so a group
// that fails leaves nothing to put back.
QCoro::Task<ar::AROutcome> BookInGroup(ar::ARContext& ctx, ar::ARBooking booking);

}  // namespace si::dispatch
