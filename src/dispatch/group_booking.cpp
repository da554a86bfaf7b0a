/*
 * Runs one AR booking for a connection's slot, either on its own or inside a group commit posted
 * for that slot, and returns the booking's outcome or the commit's failure.
 */
#include "dispatch/group_booking.h"

#include "ar/booking.h"
#include "database/group_commit.h"
#include "net/slot_posting.h"

namespace si::dispatch {

QCoro::Task<ar::AROutcome> BookInGroup(ar::ARContext& ctx, net::ConnRef conn, ar::ARBooking booking) {
  // An ended booking, or a context without a group committer, is booked at once with no posting.
  if (booking.ended || !ctx.groupCommit) co_return ar::RunBooking(std::move(booking));
  ar::AROutcome outcome;
  database::GroupPosting posting{booking.summaryDb, booking.attached,
                                 [&]() -> dao::Status {
                                   // The lambda captures outcome by reference, so its result
                                   // survives to the final co_return; a Failed outcome hands its
                                   // error to the group as the posting's status.
                                   outcome = ar::RunBooking(std::move(booking));
                                   if (outcome.kind == ar::AROutcome::Kind::Failed) return outcome.error;
                                   return {};
                                 },
                                 {}};
  const dao::Status committed =
      co_await net::PostForSlot(*ctx.groupCommit, std::move(conn), std::move(posting));
  // A failed commit replaces whatever outcome the booking produced.
  if (!committed.ok()) co_return ar::AROutcome::Failed(committed.error());
  co_return outcome;
}

}  // namespace si::dispatch
