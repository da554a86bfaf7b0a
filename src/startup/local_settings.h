#pragma once

#include "dao/result.h"

namespace si::startup {

struct StartupContext;

// Opens MainLocalSI into MainFileDb, creating it with the local password when it is missing.
dao::Status OpenLocalSettingsFile(StartupContext& ctx);

// Reads the printer names and the ComputerSetup row of MainLocalSI into the settings, writing the
// default row into an empty table, and sets the LoginPassword to the stored AutoLoginPassword. A
// table locked by another user ends the program with the engine's description; a table that does not
// open is created once.
void LoadLocalSettings(StartupContext& ctx);

}  // namespace si::startup
