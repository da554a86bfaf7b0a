#pragma once

#include <QString>

#include "dao/result.h"

namespace si::startup {

struct StartupContext;

// Whether password opens MainSI (exclusively, with the process-wide handles closed first).
dao::Status CheckSettingsPassword(StartupContext& ctx, const QString& password);

// Re-keys the shared files from oldPassword to newPassword, both or neither: MainSI, and SvrSI\SvrSumSI
// when it exists, must both open exclusively with the old password; both are re-keyed; then MainSI's
// ComputerSetup takes AutoLoginPassword := new and PasswordLama := old, and MainLocalSI's
// AutoLoginPassword := new. A failure at any step undoes the steps before it and is returned; on
// success the LoginPassword is the new one.
dao::Status ChangeServerFilePasswords(StartupContext& ctx, const QString& oldPassword,
                                      const QString& newPassword);

// What the operator is told when the change failed and nothing was changed.
QString PasswordNotChangedText(const QString& reason);

}  // namespace si::startup
