#pragma once

#include "database/current_layouts.h"

// The upgrades that bring a table an older installation made to the current layout, set into the
// layouts the file openers keep: the same members the start-up and the handshake run, each on the one
// table a request is about to write.
namespace si::schema {

// AR card and pending AR card: the start-up's card members and the payment columns. AR summary and
// pending summary: the outlet type. Archive: the payment columns. Header log: the header members, the
// gross sales from the week's lines, the second date, UserID and CallsBy. Detail log: the detail members
// (a writer of a week keeps its detail log first, as the handshake upgrades the lines before it works
// out the gross sales).
void SetLayoutUpgrades(database::CurrentLayouts& layouts);

}  // namespace si::schema
