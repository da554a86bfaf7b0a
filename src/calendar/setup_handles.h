#pragma once

#include <optional>

#include "dao/database.h"
#include "dao/recordset.h"
#include "database/open_protocol.h"

namespace si::platform {
class Prompter;
}

// The calendar window's own handles on MainSI: a server-master request served while the window waits
// on a box opens its own handles and never replaces these.
namespace si::calendar {

struct SetupHandles {
  dao::Database mainSI;
  dao::Recordset setup;  // the ComputerSetup table
};

// Opens MainSI (created empty when missing) and its ComputerSetup table (created when it does not
// open). A MainSI that does not open shows "Illegal procedure encountered !" (critical) and gives
// nullopt.
std::optional<SetupHandles> OpenMasterComputerSetup(database::OpenProtocol& protocol,
                                                    platform::Prompter& prompter);

}  // namespace si::calendar
