#pragma once

#include <QString>
#include <QStringList>

namespace dao::internal {

// Says in the log that a file's disk is full once per episode: from the first write to the file refused
// for want of room until a write to it commits again. The error the caller gets is the engine's usual
// "Disk or network error.", which says neither. Kept per file by the engine's file registry, so an
// episode outlives the connections that open and close the file meanwhile.
class FullDiskLog {
 public:
  // A write to `file` was refused for want of room; `attached` are the files attached to the same
  // transaction, which may be the ones that did not fit.
  void refused(const QString& file, const QStringList& attached);
  // A write to the file committed.
  void committed() { full_ = false; }
  bool full() const { return full_; }

 private:
  bool full_ = false;
};

}  // namespace dao::internal
