/*
 * Rules of the password dialog's OK button and of each key pressed in its boxes.
 */
#include "startup/password_dialog.h"

#include "platform/key_filters.h"

namespace si::startup {

namespace {
constexpr std::int16_t kEscape = 27;
constexpr std::int16_t kEnter = 13;
}  // namespace

std::optional<QString> AcceptPassword(PasswordFormMode mode, const QString& first, const QString& second) {
  // Only the new-password layout compares the boxes: " abc " and "abc" match and return "abc".
  if (mode != PasswordFormMode::Login && second.trimmed() != first.trimmed()) return std::nullopt;
  return first.trimmed();
}

KeyOutcome PasswordKeyPress(std::int16_t key, const QString& firstBoxText) {
  if (key == kEscape) return {KeyOutcome::Action::Cancel, 0};
  // This is checked before Enter and the key filter, so once the first box holds the word, any key
  // but Escape shows the reminder.
  if (firstBoxText.trimmed().toLower() == kReminderWord) return {KeyOutcome::Action::ShowReminder, 0};
  if (key == kEnter) return {KeyOutcome::Action::Drop, 0};
  const std::int16_t kept = platform::FilterPasswordKey(key);
  if (kept == 0) return {KeyOutcome::Action::Drop, 0};
  return {KeyOutcome::Action::Pass, kept};
}

}  // namespace si::startup
