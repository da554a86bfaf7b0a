#include "cut_restore.h"

#include <sys/wait.h>
#include <unistd.h>

namespace si::test {

namespace {

constexpr int kCut = 42;

}  // namespace

bool CutRestore(const tools::BackupPlace& place, const QString& backupFolder, const QDateTime& now, Cut cut) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // A child that hangs is ended by the alarm, so the wait below is bounded.
    ::alarm(120);
    const tools::FileSteps real = tools::SystemFileSteps();
    tools::FileSteps steps = real;
    int renames = 0;
    int copies = 0;
    steps.replace = [&](const QString& from, const QString& to) {
      if (cut.afterRename == 0) ::_exit(kCut);
      const bool done = real.replace(from, to);
      if (++renames == cut.afterRename) ::_exit(kCut);
      return done;
    };
    steps.copy = [&](const QString& from, const QString& to) {
      if (++copies == cut.beforeCopy) ::_exit(kCut);
      return real.copy(from, to);
    };
    (void)tools::RestoreDatabaseFiles(place, backupFolder, now, {}, steps);
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == kCut;
}

}  // namespace si::test
