#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace si::platform {
class Prompter;
}
namespace si::database {
struct CurrentPeriod;
}

namespace si::startup {

class PasswordAsker;

// The current week's PeriodCode is known (the closing group's entry at LocalPeriodWeek - 1). When it
// is not, shows message (exclamation icon) and returns false: the command stops.
bool CurrentWeekGuard(const database::CurrentPeriod& period, const QString& message,
                      platform::Prompter& prompter);

inline const QString kNotConnectedText =
    QStringLiteral("This Module is not well-connected. Unable to Continue.");
inline const QString kNotConnectedBackupText =
    QStringLiteral("This Module is not well-connected. Unable to BackUp And Restore.");
inline const QString kTooManyWrongPasswordsText =
    QStringLiteral("Sorry, You have made more than 3 times a 'Wrong Password' !.\r\nUnable to continue.");

// The operator password of the maintenance commands: granted at once when the LoginPassword is empty;
// otherwise asked until it matches (both trimmed, case counts). Cancel refuses without a message; the
// fourth wrong entry refuses with kTooManyWrongPasswordsText. Returns true when granted.
QCoro::Task<bool> AskOperatorPassword(QString loginPassword, PasswordAsker& asker,
                                      platform::Prompter& prompter);

}  // namespace si::startup
