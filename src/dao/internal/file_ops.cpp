/*
 * Provides POSIX helpers for building files: a rename that never overwrites, fsync of a file or a
 * folder, and a random temporary name beside a target.
 */
#include "dao/internal/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

namespace dao::internal {

Status renameNoReplace(const QString& from, const QString& to) {
  const QByteArray src = QFile::encodeName(from);
  const QByteArray dst = QFile::encodeName(to);
  // renameat2 refuses an existing destination atomically; EINVAL or ENOSYS means the flag is
  // unsupported, and only then is link tried.
  if (renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EEXIST) return makeError(ErrorCode::FileExists);
  if (errno != EINVAL && errno != ENOSYS) return makeError(ErrorCode::IoError);
  // The file system has no RENAME_NOREPLACE: link() refuses an existing name just the same.
  if (link(src.constData(), dst.constData()) != 0)
    return errno == EEXIST ? makeError(ErrorCode::FileExists) : makeError(ErrorCode::IoError);
  // After the link both names point at the file, so dropping the source completes the move.
  unlink(src.constData());
  return {};
}

bool syncFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  ::close(fd);
  return ok;
}

QString temporarySibling(const QString& path) {
  const QFileInfo info(path);
  // The random 64-bit number in base 36 makes clashes unlikely, and the leading dot hides the file
  // from plain listings.
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.' +
         QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".tmp");
}

}  // namespace dao::internal
