#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

#include "dao/result.h"
#include "database/group_commit.h"
#include "net/conn_ref.h"

namespace si::net {

// Joins a posting prepared from the slot `conn` holds to the group committer. When the group comes to
// it, it stands only while `conn` still holds the slot and `current` (when given) still says its
// prepared request is the slot's: else it fails unrun, logged, with nothing written, no number taken
// and nothing put back. On resuming, a connection gone by then ends the wait with ConnectionGone, so
// the operation never writes into the slot of the connection that took it over.
QCoro::Task<dao::Status> PostForSlot(database::GroupCommit& group, ConnRef conn,
                                     database::GroupPosting posting, std::function<bool()> current = {});

}  // namespace si::net
