#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace si::startup {

// One copy of the server per program folder: a lock file in the folder, held while the process runs.
// A lock left by a process that died is taken over.
class SingleInstanceGuard {
 public:
  explicit SingleInstanceGuard(const QString& programFolder);
  // False when another copy holds the folder.
  bool acquire();
  bool held() const { return held_; }
  // What a copy refused by acquire() says, one line: the folder, and the process holding it (with its
  // computer when that is another one) where the lock file names one.
  QString refusalText() const;

 private:
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  bool held_ = false;
};

}  // namespace si::startup
