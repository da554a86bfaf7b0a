/*
 * Two gates of the maintenance commands. One checks that the current week has a closing-group
 * PeriodCode; the other asks for the operator password through the asker, and the prompter warns
 * after each wrong entry.
 */
#include "startup/operator_password.h"

#include "database/current_period.h"
#include "platform/prompter.h"
#include "startup/password_dialog.h"

namespace si::startup {

namespace {
constexpr int kAllowedWrongEntries = 3;
}  // namespace

bool CurrentWeekGuard(const database::CurrentPeriod& period, const QString& message,
                      platform::Prompter& prompter) {
  // LocalPeriodWeek is one-based, so week 1 reads entry 0. Week 0, a week past the table's end, or
  // a blank code counts as unknown.
  const int position = period.LocalPeriodWeek - 1;
  const bool known = position >= 0 && position < static_cast<int>(period.ClosingGroupPeriodCodes.size()) &&
                     !period.ClosingGroupPeriodCodes[position].trimmed().isEmpty();
  if (known) return true;
  platform::Prompt prompt;
  prompt.text = message;
  prompt.icon = platform::Icon::Warning;
  prompter.notify(prompt);
  return false;
}

QCoro::Task<bool> AskOperatorPassword(QString loginPassword, PasswordAsker& asker,
                                      platform::Prompter& prompter) {
  if (loginPassword.isEmpty()) co_return true;
  int wrongEntries = 0;
  for (;;) {
    const PasswordEntry entry = co_await asker.ask(PasswordRequest{});
    if (entry.cancelled) co_return false;
    if (entry.typed.trimmed() == loginPassword.trimmed()) co_return true;
    ++wrongEntries;
    platform::Prompt prompt;
    // A first, second or third miss gets the warning and another ask; the fourth miss gets the
    // critical message and refuses.
    if (wrongEntries > kAllowedWrongEntries) {
      prompt.text = kTooManyWrongPasswordsText;
      prompt.icon = platform::Icon::Critical;
      prompter.notify(prompt);
      co_return false;
    }
    prompt.text = QStringLiteral("Wrong password !");
    prompt.icon = platform::Icon::Warning;
    prompter.notify(prompt);
  }
}

}  // namespace si::startup
