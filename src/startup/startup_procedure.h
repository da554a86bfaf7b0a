#pragma once

#include <QString>

#include "startup/file_checks.h"
#include "startup/login.h"

namespace si::startup {

struct StartupContext;
class LoginPanel;

enum class StartupRoute {
  ShowLoginPanel,  // the operator logs in (or installs the server) on the login panel
  OpenMainWindow,  // the login is bypassed: the main window opens with the stored password
};

// The startup procedure from the VersionField on, once the single-instance guard, the computer name
// check and the system library have run: the start values, the password pieces, the info-center ports,
// the file checks and the local settings, the login panel's load, then the route.
StartupRoute RunStartupProcedure(StartupContext& ctx, LoginPanel& panel, const QString& versionText,
                                 const FormatConverter& convert, const CalendarCopy& copyCalendarTables);

}  // namespace si::startup
