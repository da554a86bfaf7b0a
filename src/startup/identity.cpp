/*
 * Builds the station's identity texts: the fixed-width version field, and the fatal message for a
 * computer name that is too long, which CheckComputerName shows through the prompter.
 */
#include "startup/identity.h"

#include "platform/prompter.h"

namespace si::startup {

QString MakeVersionField(const QString& siteCode, const QString& versionText) {
  // Padding with 20 blanks before left(20) makes short texts exactly 20 wide. For example, "AB"
  // plus "1.2.3" gives "AB1.2.3" followed by 13 blanks.
  return (siteCode.trimmed() + versionText + QString(20, QLatin1Char(' '))).left(20);
}

QString ComputerNameMessage(const QString& computerName) {
  const QString crlf = QStringLiteral("\r\n");
  return QStringLiteral("QOV(R)-System will always use this computer's name as identity for transactions.") +
         crlf + QStringLiteral("Computer's Name is allowed 7 characters or lower.") + crlf + crlf +
         QStringLiteral("This computer's name is ") + computerName + QStringLiteral(" ( ") +
         QString::number(computerName.size()) + QStringLiteral(" characters )") + crlf + crlf +
         QStringLiteral("Unable to continue.");
}

void CheckComputerName(const QString& computerName, platform::Prompter& prompter) {
  // The trimmed length decides here, while the message counts the untrimmed name.
  if (computerName.trimmed().size() <= kMaxComputerNameLength) return;
  platform::Prompt prompt;
  prompt.text = ComputerNameMessage(computerName);
  prompt.icon = platform::Icon::Critical;
  prompter.fatal(prompt);
}

}  // namespace si::startup
