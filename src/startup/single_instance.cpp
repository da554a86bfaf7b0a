/*
 * Keeps one server per program folder with a QLockFile in that folder. acquire tries the lock once
 * without waiting and remembers a success; refusalText reads the lock file's owner details to
 * explain a refusal.
 */
#include "startup/single_instance.h"

#include <QDir>
#include <QSysInfo>

namespace si::startup {

namespace {

const QString kLockFileName = QStringLiteral("si-server.lock");

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& programFolder)
    : folder_(QDir(programFolder).absolutePath()),
      lock_(std::make_unique<QLockFile>(QDir(programFolder).filePath(kLockFileName))) {
  // Never treat a live holder's lock as stale, however long the server runs.
  lock_->setStaleLockTime(0);
}

bool SingleInstanceGuard::acquire() {
  if (held_) return true;
  // A zero timeout returns at once when another process holds the lock.
  held_ = lock_->tryLock(0);
  return held_;
}

QString SingleInstanceGuard::refusalText() const {
  qint64 pid = 0;
  QString host;
  QString application;
  QString holder;
  // When the lock file has no readable info or no process id, the text says that it names no
  // process.
  if (lock_->getLockInfo(&pid, &host, &application) && pid > 0) {
    holder = QStringLiteral("process ") + QString::number(pid);
    if (!host.isEmpty() && host != QSysInfo::machineHostName()) holder += QStringLiteral(" on ") + host;
  } else {
    holder = QStringLiteral("its lock file ") + kLockFileName + QStringLiteral(" names no process");
  }
  return QStringLiteral("another server holds the program folder ") + folder_ + QStringLiteral(" (") +
         holder + QStringLiteral("); this copy ends");
}

}  // namespace si::startup
