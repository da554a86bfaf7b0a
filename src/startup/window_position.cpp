/*
 * Restores and saves the main window's placement through the local settings file, and reads
 * MainSI's closing status into ctx.closing; each function opens its file first and gives up at the
 * first failure.
 */
#include "startup/window_position.h"

#include "startup/local_settings.h"
#include "startup/log.h"
#include "startup/main_window_view.h"
#include "startup/startup_context.h"

namespace si::startup {

void RestoreScreenPosition(StartupContext& ctx, MainWindowView& view) {
  // Restoring is best-effort: if the settings file cannot be opened, the window stays where it is
  // and nothing is logged.
  if (!OpenLocalSettingsFile(ctx).ok()) return;
  const auto stored = database::ReadScreenPosition(ctx.openers.MainFileDb(), view.placement());
  if (!stored.ok()) {
    qCWarning(lcStartup) << "cannot read the window position:" << stored.error().description;
    return;
  }
  // An empty stored value leaves the current placement untouched.
  if (stored->has_value()) view.applyPlacement(**stored);
}

dao::Status SaveScreenPosition(StartupContext& ctx, const MainWindowView& view) {
  if (dao::Status opened = OpenLocalSettingsFile(ctx); !opened.ok()) return opened;
  return database::WriteScreenPosition(ctx.openers.MainFileDb(), view.placement());
}

dao::Status ReadClosingStatus(StartupContext& ctx) {
  auto db = ctx.openers.OpenMainFile();
  if (!db.ok()) return db.error();
  const QString table = QStringLiteral("LastDateClosingStatus") + ctx.siteSuffix();
  dao::Status read = database::ReadClosingStatus(*db, table, ctx.closing);
  // A read failure is both logged and returned to the caller.
  if (!read.ok()) qCWarning(lcStartup) << "cannot read the closing status:" << read.error().description;
  return read;
}

}  // namespace si::startup
