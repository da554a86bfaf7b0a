#include "startup/single_instance.h"

#include <QDir>

namespace si::startup {

SingleInstanceGuard::SingleInstanceGuard(const QString& programFolder)
    : lock_(std::make_unique<QLockFile>(QDir(programFolder).filePath(QStringLiteral("si-server.lock")))) {
  // Never treat a live holder's lock as stale, however long the server runs.
  lock_->setStaleLockTime(0);
}

bool SingleInstanceGuard::acquire() {
  if (held_) return true;
  held_ = lock_->tryLock(0);
  return held_;
}

}  // namespace si::startup
