/*
 * Test helpers that make a restore, or the settle of one at a later start, die at a chosen file
 * step. The real code runs in a forked child whose file steps are wrapped to count calls and end
 * the child with a fixed code at the cut. The parent only learns whether the child ended there and
 * then inspects the files on disk. Other helpers take a snapshot of a folder's files, copy a
 * folder with cp -a, carry out a refused start's text line by line, and rewrite a list of moves in
 * the older form.
 */
#include "cut_restore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "tools/restore_moves.h"

namespace si::test {

namespace {

// This exit code marks an end at the cut. Any other ending makes RunCut false: the run finishing
// and reaching _exit(0), or a signal such as the alarm's, which is not WIFEXITED.
constexpr int kCut = 42;

// Runs `run` in a child process with the file steps `prepare` makes of the real ones, which end the child
// at once at the cut; true when it ended there.
bool RunCut(const std::function<void(tools::FileSteps&)>& prepare,
            const std::function<void(const tools::FileSteps&)>& run) {
  // The child gets its own copy of the counters and wrappers, but its file changes stay on disk
  // for the parent to inspect.
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // A child that hangs is ended by the alarm, so the wait below is bounded.
    ::alarm(120);
    tools::FileSteps steps = tools::SystemFileSteps();
    prepare(steps);
    run(steps);
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == kCut;
}

}  // namespace

bool CutRestore(const tools::BackupPlace& place, const QString& backupFolder, const QDateTime& now, Cut cut) {
  // These counters are captured by reference in the wrappers and only ever change in the child.
  int renames = 0;
  int copies = 0;
  int keeps = 0;
  return RunCut(
      [&](tools::FileSteps& steps) {
        // Each wrapper copies the real step before the field is overwritten, so it calls the
        // original and not itself.
        steps.replace = [&, real = steps.replace](const QString& from, const QString& to) {
          if (cut.afterRename == 0) ::_exit(kCut);
          // The failRename-th rename returns false without running and is counted, but it never
          // ends the child itself. For example, with failRename 2, the first rename is real and
          // the second fails.
          if (renames + 1 == cut.failRename) {
            ++renames;
            return false;
          }
          const bool done = real(from, to);
          if (++renames == cut.afterRename) ::_exit(kCut);
          return done;
        };
        steps.copy = [&, real = steps.copy](const QString& from, const QString& to) {
          // The copy is counted before the check, so beforeCopy 1 ends the child on the first copy
          // before it runs.
          if (++copies == cut.beforeCopy) ::_exit(kCut);
          return real(from, to);
        };
        steps.keep = [&, real = steps.keep](const QString& from, const QString& to) {
          const bool made = real(from, to);
          // The keep is counted after the real step, so the second name exists when the child
          // ends.
          if (++keeps == cut.afterKeep) ::_exit(kCut);
          return made;
        };
      },
      [&](const tools::FileSteps& steps) {
        (void)tools::RestoreDatabaseFiles(place, backupFolder, now, {}, steps);
      });
}

bool CutSettle(const QString& programFolder, const QString& siteCode, int afterStep) {
  int done = 0;
  // Wraps one step kind. Replaces and keeps share the single `done` counter, so `afterStep` counts
  // both kinds in call order: with replace, keep, replace, afterStep 3 ends after the second
  // replace.
  const auto ending = [&](auto real) {
    return [&, real](const QString& from, const QString& to) {
      if (afterStep == 0) ::_exit(kCut);
      const bool made = real(from, to);
      if (++done == afterStep) ::_exit(kCut);
      return made;
    };
  };
  return RunCut(
      [&](tools::FileSteps& steps) {
        steps.replace = ending(steps.replace);
        steps.keep = ending(steps.keep);
      },
      [&](const tools::FileSteps& steps) {
        (void)tools::SettleInterruptedRestores(programFolder, siteCode, steps);
      });
}

std::map<QString, QByteArray> FilesBelow(const QString& folder) {
  std::map<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    // The server's lock file is left out of the snapshot.
    if (file.fileName().endsWith(QLatin1String("/si-server.lock"))) continue;
    // Keys are relative to `folder`, so snapshots of two folders can be compared. An unreadable
    // file keeps its key with a marker instead of being dropped.
    files[QDir(folder).relativeFilePath(file.fileName())] =
        file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
  }
  return files;
}

bool CopyAsTheOperatorDoes(const QString& from, const QString& to) {
  QProcess cp;
  // "from/." makes cp copy the folder's contents, hidden entries included, into `to` rather than a
  // subfolder named after `from`.
  cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), from + QStringLiteral("/."), to});
  // The wait is capped at 120 seconds; a timeout, crash or nonzero exit gives false.
  return cp.waitForFinished(120000) && cp.exitStatus() == QProcess::NormalExit && cp.exitCode() == 0;
}

QStringList FollowByHand(const QString& programFolder, const QString& refusal) {
  QStringList failed;
  const QRegularExpression goesBack(QStringLiteral("^- (.*) goes back to (.*)\\.$"));
  const QRegularExpression removeIt(
      QStringLiteral("^- (.*) was added by the backup and has no kept file: remove it\\.$"));
  const QRegularExpression list(QStringLiteral("^The list of its moves: (.*)$"));
  QStringList lists;
  for (const QString& line : refusal.split(QStringLiteral("\r\n"))) {
    if (const auto m = goesBack.match(line); m.hasMatch()) {
      (void)QFile::remove(m.captured(2));
      if (!QFile::rename(m.captured(1), m.captured(2))) failed << line;
    } else if (const auto r = removeIt.match(line); r.hasMatch()) {
      if (!QFile::remove(r.captured(1))) failed << line;
    } else if (const auto l = list.match(line); l.hasMatch()) {
      // Named lists are gathered here and removed only after the leftover files.
      lists << l.captured(1);
    }
  }
  QDirIterator it(programFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    // Each leftover ".restoring" copy or ".putting-back" name anywhere below the folder is
    // removed, and a failed removal is reported by its path.
    if ((file.endsWith(QLatin1String(".restoring")) || file.endsWith(QLatin1String(".putting-back"))) &&
        !QFile::remove(file))
      failed << file;
  }
  for (const QString& file : lists) {
    if (!QFile::remove(file)) failed << file;
  }
  // An empty list means every step was done.
  return failed;
}

bool RewriteAsTheEarlierVersion(const QString& listFile) {
  QFile file(listFile);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // Content that is not a JSON object yields an empty object, so there are no moves to rewrite.
  QJsonObject list = QJsonDocument::fromJson(file.readAll()).object();
  file.close();
  QJsonArray moves = list[QStringLiteral("moves")].toArray();
  bool copied = list[QStringLiteral("copied")].toBool();
  // The list counts as copied when its flag says so or any move names a copy.
  for (const QJsonValue& move : moves) copied = copied || !move[QStringLiteral("copy")].toString().isEmpty();
  // `moves` is a copy of the array, so it is written back into `list` after the loop.
  for (QJsonValueRef move : moves) {
    QJsonObject m = move.toObject();
    m.remove(QStringLiteral("sum"));
    // Every move gets the same fixed copy value when anything was copied, and an empty string
    // otherwise.
    m[QStringLiteral("copy")] = copied ? QStringLiteral("2049:131074") : QString();
    const bool kept = copied && !m[QStringLiteral("kept")].toString().isEmpty();
    // A move gets the fixed kept-file value only when the list was copied and the move names a
    // kept file.
    m[QStringLiteral("keptFile")] = kept ? QStringLiteral("2049:131075") : QString();
    move = m;
  }
  list.remove(QStringLiteral("copied"));
  list[QStringLiteral("moves")] = moves;
  // The file is truncated before writing; the result is true only when some bytes were written.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         file.write(QJsonDocument(list).toJson()) > 0;
}

}  // namespace si::test
