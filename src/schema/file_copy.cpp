/*
 * Rewrites a database file by copying each user table into a new file, which the engine's
 * replaceFile then puts in place of the original. ConvertDatabaseToCurrentFormat opens the source
 * with one password and creates the copy with another, retrying each table and ending the program
 * when the tries run out. RebuildDatabaseByCopy keeps the file's own password, turns every failure
 * into a returned Status and lets a test hook fail any step. Both skip msys tables and close their
 * workspaces before the replace.
 */
#include "schema/file_copy.h"

#include <QFile>

#include "dao/engine.h"
#include "dao/workspace.h"
#include "database/open_protocol.h"
#include "database/password_state.h"
#include "platform/prompter.h"
#include "platform/wait_window.h"
#include "schema/log.h"

namespace si::schema {

namespace {

const QString kLocale = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");
// Each table gets this many attempts in all: the loop stops once tries reaches 1001.
constexpr int kCopyTries = 1001;

// Compares only the first four characters, ignoring case: "MSysObjects" matches, and a name
// shorter than four characters never does.
bool IsSystemTable(const QString& table) {
  return table.left(4).compare(QLatin1String("msys"), Qt::CaseInsensitive) == 0;
}

// std::terminate follows fatal(), so control never comes back to the caller even if fatal()
// returns.
[[noreturn]] void EndAccessedBySomeone(platform::Prompter& prompter) {
  platform::Prompt prompt;
  prompt.text =
      QStringLiteral("Unable to run QOV(R)-System. Your Database-File is being accessed by someone.");
  prompt.icon = platform::Icon::Critical;
  prompter.fatal(prompt);
  std::terminate();
}

}  // namespace

// Example: "D:/data/book.mdb" becomes "D:/data/book.md$"; an empty path comes back unchanged,
// since chopped(1) needs a character to remove.
QString ConversionTarget(const QString& path) {
  return path.isEmpty() ? path : path.chopped(1) + QLatin1Char('$');
}

void ConvertDatabaseToCurrentFormat(database::OpenProtocol& protocol, platform::WaitWindow& wait,
                                    const QString& path, const QString& oldPassword,
                                    const QString& newPassword, int fileMode) {
  const QString target = ConversionTarget(path);
  // The copy's path must be free before createDatabase; if the old copy cannot be deleted the
  // conversion is skipped with only a warning, and the caller sees no error.
  if (QFile::exists(target) && !QFile::remove(target)) {
    qCWarning(lcSchema).noquote() << "conversion of" << path << "not run: the old copy" << target
                                  << "cannot be deleted";
    return;
  }
  dao::Engine& engine = protocol.engine();
  std::shared_ptr<dao::Workspace> workspace = engine.createWorkspace(QStringLiteral("ConvertData35To36"));
  engine.appendWorkspace(workspace);
  dao::Result<dao::Database> copy = workspace->createDatabase(target, kLocale, newPassword);
  // The source is opened only once the copy exists; otherwise it carries the copy's error, so one
  // check below covers both and the log shows the first failure.
  dao::Result<dao::Database> source = copy ? workspace->openDatabase(path, dao::OpenMode::Shared, oldPassword)
                                           : dao::Result<dao::Database>(copy.error());
  if (!copy || !source) {
    qCWarning(lcSchema).noquote() << "conversion of" << path
                                  << "not run:" << (copy ? source.error() : copy.error()).description;
    workspace->close();
    (void)QFile::remove(target);
    return;
  }
  dao::Result<QStringList> tables = source->tableNames();
  const QStringList names = tables ? *tables : QStringList();
  wait.show();
  // Progress runs from 1 to the count while the caption shows the zero-based index: the third
  // table shows "Verifying...2" at progress 3. Skipped msys tables leave a gap in both.
  wait.showProgress(1, static_cast<int>(names.size()));
  for (int i = 0; i < names.size(); ++i) {
    if (IsSystemTable(names[i])) continue;
    wait.setCaption(QStringLiteral("Verifying...") + QString::number(i));
    wait.setProgress(i + 1);
    // Retries the same table with no pause until it copies, is found already in the copy, or the
    // tries run out.
    for (int tries = 1;; ++tries) {
      dao::Status copied = source->copyTable(names[i], *copy, names[i]);
      if (copied) break;
      if (copied.error().code == dao::ErrorCode::TableExists) {
        // A try that failed after its commit: the table is there whole (the copy is one transaction).
        break;
      }
      if (tries >= kCopyTries) {
        qCCritical(lcSchema).noquote()
            << "conversion of" << path << "failed at" << names[i] << ":" << copied.error().description;
        workspace->close();
        EndAccessedBySomeone(protocol.prompter());
      }
    }
  }
  workspace->close();
  (void)fileMode;  // the copy is keyed with the password its file mode calls for, which the caller passes
  // Runs only after every table is copied and the workspace closed; if the replace fails, the
  // finished copy stays beside the original and only a warning is logged.
  if (dao::Status replaced = engine.replaceFile(target, path); !replaced) {
    qCWarning(lcSchema).noquote() << "converted copy" << target << "not put in place of" << path << ":"
                                  << replaced.error().description;
  } else {
    qCInfo(lcSchema).noquote() << path << "converted to the current format";
  }
  wait.hideProgress();
  wait.unload();
}

// Returns an empty Status on success. Once the workspaces exist, each failure goes through
// abandon, which closes both, deletes the partial copy and returns the error unchanged.
dao::Status RebuildDatabaseByCopy(database::OpenProtocol& protocol, const QString& stem, bool local,
                                  const std::function<dao::Status(const QString& step)>& fault) {
  // Without a hook every step passes; the hook is asked "open" once, "copy" before each copied
  // table and "replace" once.
  const auto step = [&](const char* name) -> dao::Status {
    return fault ? fault(QLatin1String(name)) : dao::Status();
  };
  const database::FileMode mode = local ? database::FileMode::Local : database::FileMode::Shared;
  const QString sourcePath = stem + QLatin1Char('.') + protocol.siteSuffix();
  // Example: stem "D:/data/book" and suffix "S1" give the source "D:/data/book.S1" and the copy
  // "D:/data/book$.S1".
  const QString targetPath = stem + QStringLiteral("$.") + protocol.siteSuffix();
  protocol.CreateDatabaseIfMissing(sourcePath, mode);
  // A copy left by an interrupted rebuild is stale.
  if (QFile::exists(targetPath) && !QFile::remove(targetPath))
    return dao::makeError(dao::ErrorCode::FileInUse, targetPath);

  dao::Engine& engine = protocol.engine();
  std::shared_ptr<dao::Workspace> test = engine.createWorkspace(QStringLiteral("Test"));
  std::shared_ptr<dao::Workspace> tast = engine.createWorkspace(QStringLiteral("Tast"));
  const auto abandon = [&](const dao::Error& error) -> dao::Status {
    test->close();
    tast->close();
    (void)QFile::remove(targetPath);
    qCWarning(lcSchema).noquote() << "rebuild of" << sourcePath << "abandoned:" << error.description;
    return error;
  };

  // The guard spans only the open of the source: EndDataFileGuard runs right after it, whether or
  // not the open succeeded; a guard that fails to begin is never ended.
  if (dao::Status s = protocol.BeginDataFileGuard(sourcePath, mode); !s) return abandon(s.error());
  const QString password = protocol.passwords().openPassword(mode);
  dao::Result<dao::Database> source = test->openDatabase(sourcePath, dao::OpenMode::Shared, password);
  protocol.EndDataFileGuard(sourcePath, mode);
  if (!source) return abandon(source.error());
  // Created with the same password the source opened with, so the rebuilt file keeps its key.
  dao::Result<dao::Database> target = tast->createDatabase(targetPath, kLocale, password);
  if (!target) return abandon(target.error());
  if (dao::Status s = step("open"); !s) return abandon(s.error());

  dao::Result<QStringList> tables = source->tableNames();
  if (!tables) return abandon(tables.error());
  for (const QString& table : *tables) {
    // Unlike the conversion, names starting with "~" are skipped too.
    if (IsSystemTable(table) || table.startsWith(u'~')) continue;
    if (dao::Status s = step("copy"); !s) return abandon(s.error());
    // No retry here: the first failed copy abandons the rebuild.
    if (dao::Status s = source->copyTable(table, *target, table); !s) return abandon(s.error());
  }
  test->close();
  tast->close();
  if (dao::Status s = step("replace"); !s) return abandon(s.error());
  if (dao::Status s = engine.replaceFile(targetPath, sourcePath); !s) {
    (void)QFile::remove(targetPath);
    qCWarning(lcSchema).noquote() << "rebuild of" << sourcePath
                                  << "not put in place:" << s.error().description;
    return s;
  }
  return {};
}

}  // namespace si::schema
