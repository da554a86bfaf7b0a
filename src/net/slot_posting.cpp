/*
 * Posts database work prepared for a slot through the group committer. The posting gets a stands
 * check that the group runs when it reaches the posting, and after the wait the connection is
 * checked again.
 */
#include "net/slot_posting.h"

#include "net/log.h"

namespace si::net {

QCoro::Task<dao::Status> PostForSlot(database::GroupCommit& group, ConnRef conn,
                                     database::GroupPosting posting, std::function<bool()> current) {
  // The check runs when the group reaches the posting, not now, so it sees a connection that ended
  // or a request that moved on during the wait.
  posting.stands = [conn, current = std::move(current)] {
    if (!conn.live()) {
      qCInfo(lcNet) << "slot" << conn.slot() << "posted nothing: its connection has ended";
      return false;
    }
    if (current && !current()) {
      qCInfo(lcNet) << "slot" << conn.slot() << "posted nothing: its request has moved on";
      return false;
    }
    return true;
  };
  dao::Status posted = co_await group.join(std::move(posting));
  // Throws for a connection that ended during the wait, even after a posting that stood, so the
  // caller never goes on into a slot another connection now holds.
  conn.check();
  co_return posted;
}

}  // namespace si::net
