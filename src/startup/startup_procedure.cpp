/*
 * Runs the start-up from the version field to the route. It sets the start flags, password pieces
 * and ports, then runs the file checks around a first settings load. Every database then closes
 * and the settings are loaded a second time. Last come the login panel's load and the choice of
 * route.
 */
#include "startup/startup_procedure.h"

#include "dao/engine.h"
#include "platform/system_library.h"
#include "startup/identity.h"
#include "startup/local_settings.h"
#include "startup/log.h"
#include "startup/regional.h"
#include "startup/startup_context.h"

namespace si::startup {

StartupRoute RunStartupProcedure(StartupContext& ctx, LoginPanel& panel, const QString& versionText,
                                 const FormatConverter& convert, const CalendarCopy& copyCalendarTables) {
  ctx.identity.VersionField = MakeVersionField(ctx.identity.SiteCode, versionText);
  ctx.closing.instructionToCloseReport = 0;
  ctx.flags.ForceRecalculation = false;
  ctx.flags.MasterHandshakePending = true;
  EnforceRegionalSettings();
  ctx.flags.PasswordChangeAllowed = true;
  database::PasswordState& passwords = ctx.passwords();
  passwords = database::PasswordState::FromPieces(platform::PasswordPieces::Build(), QString());
  ctx.flags.InfoCenterPorts = InitInfoCenterPorts();

  CheckWorkstationFiles(ctx, convert);
  LoadLocalSettings(ctx);
  CheckServerFiles(ctx, convert);

  // Every database and workspace closes before the settings are read again.
  ctx.protocol.engine().closeAll();
  ctx.protocol.pool().reset();
  LoadLocalSettings(ctx);

  panel.Load();
  // Zero keeps the login panel; any other value bypasses the login.
  if (ctx.settings.ShowMasterServer == 0) return StartupRoute::ShowLoginPanel;

  qCInfo(lcStartup) << "the login is bypassed";
  // The calendar copier is optional: without one, the bypass opens the main window without copying
  // from the summary file into the main file.
  if (copyCalendarTables) {
    copyCalendarTables(ctx.protocol.PathOf(database::FileOpeners::SvrSumSI()),
                       ctx.protocol.PathOf(database::FileOpeners::MainSI()));
  }
  return StartupRoute::OpenMainWindow;
}

}  // namespace si::startup
