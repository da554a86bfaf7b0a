#pragma once

#include <QString>

#include <functional>

namespace si::startup {

struct StartupContext;

// Converts one database file to the current format in place (the schema subsystem's conversion):
// the file's full path, its old and new password and its file mode (7 local, 0 shared).
using FormatConverter = std::function<void(const QString& path, const QString& oldPassword,
                                           const QString& newPassword, int fileMode)>;

// The station's local files: MainLocalSI, Psalm and WSTRNSI2000..2005. Each existing file is guarded;
// one whose format code is not the current one is converted with the local passwords.
void CheckWorkstationFiles(StartupContext& ctx, const FormatConverter& convert);

// MainSI always; on a server (role 2) also SvrSI\SvrSumSI and SvrSI\SvTRNSI2000..2005. Needs the role
// and the LoginPassword that LoadLocalSettings set.
void CheckServerFiles(StartupContext& ctx, const FormatConverter& convert);

}  // namespace si::startup
