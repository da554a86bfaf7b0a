#pragma once

#include "dao/result.h"

namespace si::startup {

struct StartupContext;
class MainWindowView;

// Places the main window as ScreenPosition in MainLocalSI says; a missing table is created with the
// window's current placement.
void RestoreScreenPosition(StartupContext& ctx, MainWindowView& view);
// Stores the main window's current placement.
dao::Status SaveScreenPosition(StartupContext& ctx, const MainWindowView& view);

// Reads the closing status of MainSI into the in-memory closing status (the table created when missing).
dao::Status ReadClosingStatus(StartupContext& ctx);

}  // namespace si::startup
