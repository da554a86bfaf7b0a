/*
 * Drives the login panel: choosing the layout, asking for passwords until MainSI opens, installing
 * a first server and changing the password. Login, InstallServer and LoginWith all set the login
 * password in the shared password state, open MainSI through OpenSettingsDatabase and end in
 * GetCalenderParameter. That method reads ComputerSetup, or writes the first server rows when the
 * table is empty. On a first installation CheckExistingServerFiles runs before MainSI is opened.
 * It sets two flags: one decides whether the installation may go on, the other whether calendar
 * tables are copied from an existing summary file.
 */
#include "startup/login.h"

#include <QDir>
#include <QFile>

#include "platform/business_clock.h"
#include "platform/file_names.h"
#include "platform/prompter.h"
#include "startup/computer_setup.h"
#include "startup/local_settings.h"
#include "startup/log.h"
#include "startup/password_change.h"
#include "startup/password_dialog.h"
#include "startup/startup_context.h"

namespace si::startup {

namespace {

using database::FileOpeners;

void Notify(platform::Prompter& prompter, const QString& text, platform::Icon icon,
            const QString& title = {}) {
  platform::Prompt prompt;
  prompt.text = text;
  prompt.title = title;
  prompt.icon = icon;
  prompter.notify(prompt);
}

}  // namespace

LoginPanel::LoginPanel(StartupContext& ctx, PasswordAsker& asker, CalendarCopy copyCalendarTables)
    : ctx_(ctx), asker_(asker), copyCalendarTables_(std::move(copyCalendarTables)) {}

PanelLayout LoginPanel::Load() {
  // A role that is set means the station was installed before; kRoleNotSet selects the
  // first-installation layout and skips reading the local settings.
  if (ctx_.settings.ComputerSetupCalender != kRoleNotSet) {
    layout_ = PanelLayout::Login;
    ctx_.flags.FirstInstallationMode = 0;
    ctx_.flags.InfoCenterPorts = InitInfoCenterPorts();
    LoadLocalSettings(ctx_);
  } else {
    layout_ = PanelLayout::FirstInstallation;
    ctx_.flags.FirstInstallationMode = 1;
  }
  return layout_;
}

bool LoginPanel::passwordChangeOffered() const {
  // Exit clears PasswordChangeAllowed, so after an Exit to the login panel the button is no longer
  // offered.
  return layout_ == PanelLayout::Login && ctx_.flags.PasswordChangeAllowed;
}

dao::Status LoginPanel::OpenSettingsDatabase() {
  auto opened = ctx_.protocol.Open(FileOpeners::MainSI());
  if (!opened.ok()) return opened.error();
  ctx_.openers.MainFileDb() = *opened;
  return {};
}

void LoginPanel::CheckExistingServerFiles() {
  // Both flags are reset on each call, so an attempt that was refused does not affect the next
  // password.
  existingSummaryOpened_ = false;
  installationRefused_ = false;
  const QString summary = ctx_.protocol.PathOf(FileOpeners::SvrSumSI());
  if (QFile::exists(summary)) {
    // MainFileDb is closed here; OpenSettingsDatabase opens MainSI into it again after this check.
    ctx_.openers.MainFileDb().close();
    database::OpenOptions options;
    // The file is only opened, never created, so success means the typed password is the one the
    // existing summary file accepts.
    options.createIfMissing = false;
    auto opened = ctx_.protocol.Open(FileOpeners::SvrSumSI(), options);
    if (opened.ok()) {
      opened->close();
      existingSummaryOpened_ = true;
    } else {
      // When the summary file does not open with the typed password, the installation is refused
      // and Login asks again in new-password mode.
      installationRefused_ = true;
      Notify(ctx_.prompter,
             QStringLiteral(
                 "You must enter the same password with the previous one. Your current database is exist."),
             platform::Icon::Information);
    }
    return;
  }
  // Without a summary file, a stock history file of the current year also refuses the
  // installation. For example, a current year Y gives SvrStock/SVTRNSIY plus the site suffix below
  // the program folder.
  const QString stock = platform::ResolveUnder(
      ctx_.programFolder(), QStringLiteral("SvrStock/SVTRNSI") + QString::number(ctx_.clock.today().year()) +
                                QLatin1Char('.') + ctx_.siteSuffix());
  if (QFile::exists(stock)) {
    Notify(ctx_.prompter,
           QStringLiteral("Your current '") + QDir::toNativeSeparators(stock) +
               QStringLiteral("' is exist.\r\nTo Create a New-Set of Database, you must delete all existing "
                              "database-file."),
           platform::Icon::Information);
    installationRefused_ = true;
  }
}

QCoro::Task<LoginResult> LoginPanel::Login() {
  // Read once, this flag decides for the whole loop whether each password goes through
  // CheckExistingServerFiles.
  const bool firstInstallation = ctx_.flags.FirstInstallationMode == 1;
  PasswordFormMode mode = PasswordFormMode::Login;
  if (firstInstallation) {
    platform::Prompt question;
    question.text = QStringLiteral("You have selected to Make SERVER.\r\nAre you sure to continue ?");
    question.icon = platform::Icon::Question;
    question.buttons = platform::Button::Yes | platform::Button::No;
    question.preselected = platform::Button::No;
    const platform::Button answer = co_await ctx_.prompter.ask(question);
    // Any answer other than Yes cancels before a password is asked.
    if (answer != platform::Button::Yes) co_return LoginResult::Cancelled;
    mode = PasswordFormMode::NewPassword;
  }
  for (;;) {
    // Cleared before each ask, so a cancelled or failed attempt leaves no earlier password in the
    // shared state.
    ctx_.passwords().loginPassword.clear();
    PasswordRequest request;
    request.mode = mode;
    if (mode == PasswordFormMode::Login) {
      request.caption = kLoginTitle;
      request.label = QStringLiteral("Enter your CURRENT Password here");
    }
    const PasswordEntry entry = co_await asker_.ask(request);
    // The dialog leaves its login layout behind whenever it closes.
    mode = PasswordFormMode::Login;
    // An empty entry means the operator gave up.
    if (entry.typed.isEmpty()) co_return LoginResult::Cancelled;
    ctx_.passwords().loginPassword = entry.typed;
    if (firstInstallation) {
      CheckExistingServerFiles();
      if (installationRefused_) {
        mode = PasswordFormMode::NewPassword;
        // On a refusal, the new-password layout is asked for again.
        continue;
      }
    }
    if (const dao::Status opened = OpenSettingsDatabase(); !opened.ok()) {
      qCInfo(lcStartup) << "login refused:" << opened.error().description;
      Notify(ctx_.prompter, kWrongLoginText, platform::Icon::Critical, kLoginTitle);
      // A wrong password loops back in login mode with the login caption.
      continue;
    }
    // The copy runs only when an existing summary file opened with this password, and only if a
    // copy function was supplied.
    if (existingSummaryOpened_ && copyCalendarTables_) {
      copyCalendarTables_(ctx_.protocol.PathOf(FileOpeners::SvrSumSI()),
                          ctx_.protocol.PathOf(FileOpeners::MainSI()));
    }
    // A failure to read the settings is logged, but the login still counts, because MainSI did
    // open.
    if (const dao::Status read = GetCalenderParameter(); !read.ok()) {
      qCWarning(lcStartup) << "cannot read the settings of MainSI:" << read.error().description;
    }
    co_return LoginResult::LoggedIn;
  }
}

// Follows the steps of a first-installation pass of Login without the question or the password
// dialog, and returns the reason instead of asking again.
bool LoginPanel::InstallServer(const QString& password, QString* reason) {
  ctx_.passwords().loginPassword = password;
  CheckExistingServerFiles();
  if (installationRefused_) {
    if (reason) *reason = QStringLiteral("the program folder holds files of another installation");
    return false;
  }
  if (const dao::Status opened = OpenSettingsDatabase(); !opened.ok()) {
    if (reason) *reason = opened.error().description;
    return false;
  }
  if (existingSummaryOpened_ && copyCalendarTables_) {
    copyCalendarTables_(ctx_.protocol.PathOf(FileOpeners::SvrSumSI()),
                        ctx_.protocol.PathOf(FileOpeners::MainSI()));
  }
  if (const dao::Status read = GetCalenderParameter(); !read.ok()) {
    if (reason) *reason = read.error().description;
    return false;
  }
  return true;
}

dao::Status LoginPanel::LoginWith(const QString& password) {
  ctx_.passwords().loginPassword = password;
  if (dao::Status opened = OpenSettingsDatabase(); !opened.ok()) return opened;
  return GetCalenderParameter();
}

dao::Status LoginPanel::GetCalenderParameter() {
  // MainSI is opened again even when the caller just opened it, so this can also be called on its
  // own.
  if (dao::Status opened = OpenSettingsDatabase(); !opened.ok()) return opened;
  auto rs = OpenComputerSetup(ctx_.openers.MainFileDb(), &ctx_.flags.LastErrorText);
  if (!rs.ok()) return rs.error();
  const auto count = rs->recordCount();
  if (!count.ok()) return count.error();
  // A non-empty ComputerSetup belongs to an installed server: its first row supplies the settings
  // and nothing is written.
  if (*count > 0) {
    TakeLoginSettings(*rs, ctx_.settings);
    rs->close();
    return {};
  }
  ServerSettings& s = ctx_.settings;
  // An empty table means a new server, so the in-memory settings get server defaults before the
  // rows are written.
  s.ComputerSetupCalender = kRoleServer;
  s.ClosingCalender = 0;
  s.MasterCalenderTCPIP = QStringLiteral("192.168.0.1");
  s.ModuleOfInfoCenter = 1;
  s.RemoteTCPIPPassword = QStringLiteral(" ");
  s.ShowMasterServer = 0;
  s.AutoLoginPassword = QStringLiteral(" ");
  const QString login = ctx_.passwords().loginPassword;
  dao::Status written = WriteRow(*rs, RowWrite::AddNew, ServerFirstRow(login));
  rs->close();
  // MainSI's row is written before the local file is touched, so a failure here leaves MainLocalSI
  // unchanged.
  if (!written.ok()) return written;

  // Reopening the local file replaces MainFileDb, so after this call MainFileDb no longer holds
  // MainSI.
  if (dao::Status opened = OpenLocalSettingsFile(ctx_); !opened.ok()) return opened;
  auto local = OpenComputerSetup(ctx_.openers.MainFileDb(), &ctx_.flags.LastErrorText);
  if (!local.ok()) return local.error();
  const auto localCount = local->recordCount();
  if (!localCount.ok()) return localCount.error();
  // The station's own row is added to an empty table; otherwise it overwrites the current row.
  written = WriteRow(*local, *localCount == 0 ? RowWrite::AddNew : RowWrite::Edit, LocalFirstRow(login, s));
  local->close();
  return written;
}

QCoro::Task<void> LoginPanel::ChangePassword() {
  for (;;) {
    ctx_.passwords().loginPassword.clear();
    // The first ask uses a default request for the old password.
    const PasswordEntry oldEntry = co_await asker_.ask(PasswordRequest{});
    const QString oldPassword = oldEntry.typed;
    if (oldPassword.isEmpty()) co_return;
    ctx_.passwords().loginPassword = oldPassword;
    // A wrong old password loops back and asks for it again.
    if (const dao::Status checked = CheckSettingsPassword(ctx_, oldPassword); !checked.ok()) {
      qCInfo(lcStartup) << "password change refused:" << checked.error().description;
      Notify(ctx_.prompter, QStringLiteral("Wrong Password !"), platform::Icon::Critical, kMaintenanceTitle);
      continue;
    }
    for (;;) {
      PasswordRequest request;
      request.mode = PasswordFormMode::NewPassword;
      const PasswordEntry newEntry = co_await asker_.ask(request);
      const QString newPassword = newEntry.typed;
      if (newPassword.isEmpty()) co_return;
      // A new password longer than 14 characters is refused and asked again, while the old
      // password stays checked.
      if (newPassword.size() > kMaxPasswordLength) {
        Notify(ctx_.prompter, QStringLiteral("Password too long!"), platform::Icon::Critical,
               kMaintenanceTitle);
        continue;
      }
      // Either outcome ends the change: a failure shows the engine's reason, and success shows a
      // confirmation.
      const dao::Status changed = ChangeServerFilePasswords(ctx_, oldPassword, newPassword);
      if (!changed.ok()) {
        Notify(ctx_.prompter, PasswordNotChangedText(changed.error().description), platform::Icon::Critical,
               kMaintenanceTitle);
        co_return;
      }
      Notify(ctx_.prompter, QStringLiteral("Password changed!"), platform::Icon::Information,
             kMaintenanceTitle);
      co_return;
    }
  }
}

}  // namespace si::startup
