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

 private:
  std::unique_ptr<QLockFile> lock_;
  bool held_ = false;
};

}  // namespace si::startup
