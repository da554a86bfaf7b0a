/*
 * Warns once per full-disk episode: the first refusal sets the flag and logs the file with its
 * attached files, and later ones stay silent until committed() clears the flag.
 */
#include "dao/internal/full_disk_log.h"

#include "dao/log.h"

namespace dao::internal {

void FullDiskLog::refused(const QString& file, const QStringList& attached) {
  if (full_) return;
  full_ = true;
  QString files = file;
  if (!attached.isEmpty())
    files += QStringLiteral(" (with %1 attached)").arg(attached.join(QStringLiteral(", ")));
  qCWarning(lcDao).noquote() << "the disk is full: a write to" << files
                             << "was refused; writes to it fail until there is room again";
}

}  // namespace dao::internal
