/*
 * Checks the settings password and re-keys the shared data files. Both entry points close the
 * process-wide handles first so MainSI can open exclusively, and each exclusive open sits inside
 * the data-file guard. The re-key records an undo step after each change that succeeds, so a later
 * failure replays them newest first. The in-memory LoginPassword and AutoLoginPassword change only
 * after every write has succeeded.
 */
#include "startup/password_change.h"

#include <QFile>

#include <functional>
#include <vector>

#include "dao/database.h"
#include "dao/workspace.h"
#include "platform/data_folder.h"
#include "startup/computer_setup.h"
#include "startup/local_settings.h"
#include "startup/log.h"
#include "startup/startup_context.h"

namespace si::startup {

namespace {

using database::FileOpeners;

// The shared-file password for a login password, with the pieces the last guard handed back.
QString SharedPassword(const database::PasswordState& pw, const QString& login) {
  // The login password wraps the middle piece on both sides: login "ab" with middle piece "X"
  // gives "abXab".
  return login + pw.midFilePassword + login;
}

// Every process-wide handle of the default workspace closes, so the files can be opened exclusively.
void CloseProcessHandles(StartupContext& ctx) {
  ctx.openers.MainFileDb().close();
  ctx.openers.TcpFileDb().close();
  ctx.openers.InvoiceFileDb().close();
}

dao::Result<dao::Database> OpenExclusive(StartupContext& ctx, const QString& path, const QString& login) {
  // A guard that fails returns before any open; once the guard has begun, it is ended whether the
  // open succeeded or not.
  if (dao::Status guard = ctx.protocol.BeginDataFileGuard(path, database::FileMode::Shared); !guard.ok()) {
    return guard.error();
  }
  auto opened = ctx.protocol.engine().defaultWorkspace().openDatabase(path, dao::OpenMode::Exclusive,
                                                                      SharedPassword(ctx.passwords(), login));
  ctx.protocol.EndDataFileGuard(path, database::FileMode::Shared);
  return opened;
}

// Steps already done, undone in reverse order when a later one fails.
class UndoLog {
 public:
  void add(std::function<void()> undo) { undo_.push_back(std::move(undo)); }
  void rollBack() {
    // Newest first, so each undo sees the state its own step left. The list is then emptied, so a
    // second rollBack does nothing.
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
    undo_.clear();
  }
  void clear() { undo_.clear(); }

 private:
  std::vector<std::function<void()>> undo_;
};

// Writes fields into the first ComputerSetup row of db (adding the default row to an empty table
// first); previous receives the values the row held.
dao::Status UpdateFirstSetupRow(dao::Database& db, const FieldValues& fields,
                                const FieldValues& emptyDefaults, FieldValues* previous) {
  auto rs = OpenComputerSetup(db);
  if (!rs.ok()) return rs.error();
  const auto count = rs->recordCount();
  if (!count.ok()) return count.error();
  // An empty table first gets the default row and the cursor moves onto it, so the edit below has
  // a row to change.
  if (*count == 0) {
    if (dao::Status added = WriteRow(*rs, RowWrite::AddNew, emptyDefaults); !added.ok()) return added;
    if (dao::Status first = rs->moveFirst(); !first.ok()) return first;
  }
  if (previous) {
    // The old values are read before the edit; a field that cannot be read is recorded as a
    // default Value.
    previous->clear();
    for (const auto& field : fields) {
      const auto value = rs->value(field.first);
      previous->push_back({field.first, value.ok() ? *value : dao::Value()});
    }
  }
  dao::Status written = WriteRow(*rs, RowWrite::Edit, fields);
  rs->close();
  return written;
}

}  // namespace

QString PasswordNotChangedText(const QString& reason) {
  return QStringLiteral("Password NOT changed ! ") + reason;
}

dao::Status CheckSettingsPassword(StartupContext& ctx, const QString& password) {
  // The handles are not reopened here. MainSI is created when it is missing, before the exclusive
  // open is tried.
  CloseProcessHandles(ctx);
  const QString main = ctx.protocol.PathOf(FileOpeners::MainSI());
  ctx.protocol.CreateDatabaseIfMissing(main, database::FileMode::Shared);
  auto opened = OpenExclusive(ctx, main, password);
  if (!opened.ok()) return opened.error();
  opened->close();
  return {};
}

dao::Status ChangeServerFilePasswords(StartupContext& ctx, const QString& oldPassword,
                                      const QString& newPassword) {
  CloseProcessHandles(ctx);
  platform::MakeDataFolder(ctx.programFolder(), QStringLiteral("SVRSI"));
  const QString mainPath = ctx.protocol.PathOf(FileOpeners::MainSI());
  const QString summaryPath = ctx.protocol.PathOf(FileOpeners::SvrSumSI());

  auto main = OpenExclusive(ctx, mainPath, oldPassword);
  if (!main.ok()) return main.error();
  dao::Database summary;
  // The summary file is optional; when it is absent, the summary handle stays unopened and the
  // re-key step skips it.
  if (QFile::exists(summaryPath)) {
    auto opened = OpenExclusive(ctx, summaryPath, oldPassword);
    if (!opened.ok()) {
      main->close();
      return opened.error();
    }
    summary = *opened;
  }

  const database::PasswordState& pw = ctx.passwords();
  const QString oldShared = SharedPassword(pw, oldPassword);
  const QString newShared = SharedPassword(pw, newPassword);
  UndoLog undo;
  // Every later failure goes through here: undo the recorded steps, close both files, log, and
  // return the failing status unchanged.
  auto fail = [&](const dao::Status& status) {
    undo.rollBack();
    main->close();
    summary.close();
    qCWarning(lcStartup) << "password change undone:" << status.error().description;
    return status;
  };

  if (dao::Status rekeyed = main->newPassword(oldShared, newShared); !rekeyed.ok()) return fail(rekeyed);
  dao::Database mainDb = *main;
  // The undo re-keys back from the new to the old shared password; its own result is ignored.
  undo.add([mainDb, oldShared, newShared]() mutable { (void)mainDb.newPassword(newShared, oldShared); });
  if (summary.isOpen()) {
    if (dao::Status rekeyed = summary.newPassword(oldShared, newShared); !rekeyed.ok()) return fail(rekeyed);
    undo.add([summary, oldShared, newShared]() mutable { (void)summary.newPassword(newShared, oldShared); });
  }

  FieldValues previousMain;
  const FieldValues mainFields{{QStringLiteral("AutoLoginPassword"), dao::Value::text(newPassword)},
                               {QStringLiteral("PasswordLama"), dao::Value::text(oldPassword)}};
  // An empty ComputerSetup table gets MasterDefaultRow(oldPassword) before the edit; previousMain
  // keeps the row's earlier values for the undo.
  if (dao::Status written =
          UpdateFirstSetupRow(mainDb, mainFields, MasterDefaultRow(oldPassword), &previousMain);
      !written.ok()) {
    return fail(written);
  }
  undo.add(
      [mainDb, previousMain]() mutable { (void)UpdateFirstSetupRow(mainDb, previousMain, {}, nullptr); });

  // The local settings row is the last write and records no undo, so its failure undoes only the
  // steps before it.
  if (dao::Status opened = OpenLocalSettingsFile(ctx); !opened.ok()) return fail(opened);
  const FieldValues localFields{{QStringLiteral("AutoLoginPassword"), dao::Value::text(newPassword)}};
  if (dao::Status written =
          UpdateFirstSetupRow(ctx.openers.MainFileDb(), localFields, LocalDefaultRow(), nullptr);
      !written.ok()) {
    return fail(written);
  }

  // Every write has succeeded: the undo list is dropped so nothing is reverted, and only now do
  // the in-memory passwords change.
  undo.clear();
  main->close();
  summary.close();
  ctx.passwords().loginPassword = newPassword;
  ctx.settings.AutoLoginPassword = newPassword;
  return {};
}

}  // namespace si::startup
