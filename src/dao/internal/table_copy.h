#pragma once

#include <QString>

#include "dao/internal/target.h"
#include "dao/result.h"

namespace dao::internal {

// Copies `source` (a table of `sourceTarget`'s file) with its rows, in stored order, and its fields but
// no indexes, into a new table `name` of `destination`. Files not reachable on one connection are
// joined by ATTACH of a bound path (so any folder name works):
//  - when the source is inside a transaction, the destination joins that transaction (its handles are
//    routed there until it ends), so "copy, then drop" commits or rolls back as one;
//  - otherwise the source is attached to the destination's connection after the destination's
//    transaction has begun, so only the destination is locked for writing.
// Two files each inside a transaction of its own (on different connections) give FileInUse.
Status copyTable(const Target& sourceTarget, const QString& source, const Target& destination,
                 const QString& name);

}  // namespace dao::internal
