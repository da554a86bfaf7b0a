#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

#include "dao/result.h"

namespace si::startup {

struct StartupContext;
class PasswordAsker;

// Copies the calendar tables from one database file to the other (the calendar subsystem's copy).
using CalendarCopy = std::function<void(const QString& source, const QString& destination)>;

inline const QString kLoginTitle = QStringLiteral("PASSWORD TO LOGIN by Marvane Corporation");
inline const QString kMaintenanceTitle = QStringLiteral("PASSWORD MAINTENANCE by Marvane Corporation");
inline const QString kWrongLoginText = QStringLiteral("You have entered a WRONG Password !");
inline constexpr int kMaxPasswordLength = 14;

enum class PanelLayout { Login, FirstInstallation };

enum class LoginResult { LoggedIn, Cancelled };

// The login panel's logic: the login, the first installation as server and the password change. The
// panel window shows the layout and calls these; every box goes through the prompter and every
// password through the asker.
class LoginPanel {
 public:
  LoginPanel(StartupContext& ctx, PasswordAsker& asker, CalendarCopy copyCalendarTables);

  // The panel's load: the layout by the role; the login layout re-reads the local settings.
  PanelLayout Load();
  PanelLayout layout() const { return layout_; }
  // The password-change button is offered (login layout, and not after the Exit command).
  bool passwordChangeOffered() const;

  // "&PASSWORD TO LOGIN" / "Make &SERVER": asks until a password opens MainSI (or the operator gives up),
  // then reads the settings from MainSI, or writes the first server rows on a new server.
  QCoro::Task<LoginResult> Login();
  // The first installation with a password given in advance (no questions): the unattended run's
  // installation. False with the reason when MainSI does not open or an existing installation refuses.
  bool InstallServer(const QString& password, QString* reason);
  // The login with a password given in advance (no window): MainSI must open with it.
  dao::Status LoginWith(const QString& password);
  // "&CHANGE   -   PASSWORD".
  QCoro::Task<void> ChangePassword();

  // Reads the station's settings from MainSI after a login; on a new server writes its first rows
  // into MainSI and MainLocalSI.
  dao::Status GetCalenderParameter();

 private:
  // Whether a first installation may go on over files that exist already; sets the two flags.
  void CheckExistingServerFiles();
  // Opens MainSI with the typed password into MainFileDb.
  dao::Status OpenSettingsDatabase();

  StartupContext& ctx_;
  PasswordAsker& asker_;
  CalendarCopy copyCalendarTables_;
  PanelLayout layout_ = PanelLayout::Login;
  bool installationRefused_ = false;
  bool existingSummaryOpened_ = false;
};

}  // namespace si::startup
