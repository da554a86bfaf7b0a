#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

// The one password dialog of the server: its request, its result and the rules of its two boxes. The
// window is in the UI library; the logic here is what it and its tests share.
namespace si::startup {

enum class PasswordFormMode { Login = 0, NewPassword = 1 };

struct PasswordRequest {
  PasswordFormMode mode = PasswordFormMode::Login;
  QString caption;  // empty: the dialog's own, "Password by Marvane International"
  QString label;    // empty: the layout's own first label
};

struct PasswordEntry {
  QString typed;  // without surrounding blanks; empty after Cancel
  bool cancelled = false;
};

// Shows the dialog (modal, without a nested event loop) and resumes with what the operator typed.
class PasswordAsker {
 public:
  virtual ~PasswordAsker() = default;
  virtual QCoro::Task<PasswordEntry> ask(PasswordRequest request) = 0;
};

inline const QString kPasswordFormCaption = QStringLiteral("Password by Marvane International");
inline const QString kLoginLabel = QStringLiteral("Type your PASSWORD here");
inline const QString kNewPasswordLabel = QStringLiteral("Enter NEW Password here");
inline const QString kReconfirmLabel = QStringLiteral("Re-Confirm your NEW Password");
inline const QString kMismatchText = QStringLiteral("Your NEW Password & Re-Confirm is different !");
// Typed into the first box, followed by any key, it shows the stored reminder.
inline const QString kReminderWord = QStringLiteral("morlup");

// OK: nullopt when the two boxes of the new-password layout differ (the dialog then shows
// kMismatchText and stays), else the typed password without surrounding blanks.
std::optional<QString> AcceptPassword(PasswordFormMode mode, const QString& first, const QString& second);

// A key pressed in either box.
struct KeyOutcome {
  enum class Action { Pass, Drop, Cancel, ShowReminder };
  Action action = Action::Pass;
  std::int16_t key = 0;  // the key to insert when it passes
};
KeyOutcome PasswordKeyPress(std::int16_t key, const QString& firstBoxText);

}  // namespace si::startup
