/*
 * Finds the station's and the server's database files that are still in an older format and hands
 * each one to the caller's converter. CheckWorkstationFiles and CheckServerFiles build the
 * relative names and their passwords and pass each pair as a Check to CheckFile. CheckFile adds
 * the site suffix to the path, skips files that do not exist, takes a data-file guard and compares
 * the format code in the password state with the current one. The server check reads the role and
 * the login password from the context, so LoadLocalSettings must have run first.
 */
#include "startup/file_checks.h"

#include <QFile>

#include "platform/file_names.h"
#include "platform/system_library.h"
#include "startup/log.h"
#include "startup/startup_context.h"

namespace si::startup {

namespace {

using database::FileMode;

// The years whose yearly files an older installation may have left in the older format.
constexpr int kFirstCheckedYear = 2000;
// The bound is inclusive, so each yearly family covers six files, 2000 through 2005.
constexpr int kLastCheckedYear = 2005;

// One file to check: where it lies, how it is opened, and the passwords a conversion goes from and
// to.
struct Check {
  QString relative;  // below the program folder, without the SiteCode extension
  FileMode mode;
  QString oldPassword;
  QString newPassword;
};

void CheckFile(StartupContext& ctx, const Check& check, const FormatConverter& convert) {
  const QString path =
      platform::ResolveUnder(ctx.programFolder(), check.relative + QLatin1Char('.') + ctx.siteSuffix());
  // A missing file gets neither a guard nor a conversion, and nothing is created here.
  if (!QFile::exists(path)) return;
  // The guard refreshes the file's format code; its end call is not made here.
  (void)ctx.protocol.BeginDataFileGuard(path, check.mode);
  // Equal codes mean the file is already current and is left as it is.
  if (ctx.passwords().dao36Code == platform::CurrentFormatCode()) return;
  if (!convert) {
    qCWarning(lcStartup) << path << "is in an older format and no conversion is available";
    return;
  }
  // A local mode passes 7 and any other mode passes 0, which is the converter's file-mode
  // argument.
  convert(path, check.oldPassword, check.newPassword, database::IsLocal(check.mode) ? 7 : 0);
}

}  // namespace

void CheckWorkstationFiles(StartupContext& ctx, const FormatConverter& convert) {
  const database::PasswordState& pw = ctx.passwords();
  QStringList files{QStringLiteral("MainLocalSI"), QStringLiteral("Psalm")};
  for (int year = kFirstCheckedYear; year <= kLastCheckedYear; ++year) {
    files << QStringLiteral("WSTRNSI") + QString::number(year);
  }
  for (const QString& file : files) {
    CheckFile(ctx, {file, FileMode::Local, pw.localPasswordDao350, pw.localPasswordDao360}, convert);
  }
}

void CheckServerFiles(StartupContext& ctx, const FormatConverter& convert) {
  const database::PasswordState& pw = ctx.passwords();
  const QString login = pw.loginPassword;
  // A shared password is the login password on both sides of a middle piece: the old format's
  // piece opens the file and the creation piece goes into the converted one. For example, login
  // "ab" with piece "X" gives "abXab".
  const QString oldShared = login + pw.oldFormatMidPiece + login;
  const QString newShared = login + pw.creationMidPiece + login;
  CheckFile(ctx, {QStringLiteral("MainSI"), FileMode::SharedUnset, oldShared, newShared}, convert);
  // Only a server role goes on to the SvrSI summary and yearly files; other roles stop after
  // MainSI.
  if (ctx.settings.ComputerSetupCalender != kRoleServer) return;
  CheckFile(ctx, {QStringLiteral("SvrSI/SvrSumSI"), FileMode::SharedUnset, oldShared, newShared}, convert);
  for (int year = kFirstCheckedYear; year <= kLastCheckedYear; ++year) {
    CheckFile(ctx,
              {QStringLiteral("SvrSI/SvTRNSI") + QString::number(year), FileMode::Local,
               pw.localPasswordDao350, pw.localPasswordDao360},
              convert);
  }
}

}  // namespace si::startup
