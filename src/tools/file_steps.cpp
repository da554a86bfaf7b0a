/*
 * Provides the disk steps of a backup and a restore: a copy that sums its bytes as it writes them
 * and forces them to disk, a rename, a keep that links or else copies, and a remove that counts an
 * already absent name as done. WriteSynced writes whole or not at all: the bytes go to the `.part`
 * name and are synced there, that name is renamed over the target, then the folder is synced.
 */
#include "tools/file_steps.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace si::tools {

namespace {

bool Rename(const QString& from, const QString& to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Reads 1 MiB at a time and sums what it writes, so a 3 MiB file passes three chunks to the summer
// and the copy is never read back to be summed.
std::optional<FileSum> CopySynced(const QString& from, const QString& to) {
  QFile in(from);
  QFile out(to);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return std::nullopt;
  FileSummer summer;
  constexpr qint64 kChunk = 1 << 20;
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(kChunk);
    if (chunk.isEmpty() && in.error() != QFile::NoError) return std::nullopt;
    if (out.write(chunk) != chunk.size()) return std::nullopt;
    summer.add(chunk);
  }
  // flush only empties Qt's buffer into the kernel; fsync asks the kernel to put the data on the
  // disk, so a copy reported good outlasts a crash.
  if (!out.flush() || ::fsync(out.handle()) != 0) return std::nullopt;
  return summer.result();
}

}  // namespace

FileSteps SystemFileSteps() {
  return {CopySynced, Rename,
          [](const QString& from, const QString& to) {
            // A hard link can fail, for instance across file systems; a synced copy then gives
            // `to` the same bytes instead.
            return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ||
                   CopySynced(from, to).has_value();
          },
          [](const QString& path) { return QFile::remove(path) || !QFileInfo::exists(path); }};
}

bool SyncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

QString PartOf(const QString& path) {
  return path + QStringLiteral(".part");
}

bool WriteSynced(const QString& path, const QByteArray& bytes) {
  const QString part = PartOf(path);
  {
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
        !out.flush() || ::fsync(out.handle()) != 0) {
      out.remove();
      return false;
    }
  }
  // The part is removed when the rename fails, so a `.part` left on the disk still means only a
  // write that was cut.
  if (!Rename(part, path)) {
    QFile::remove(part);
    return false;
  }
  // The rename changes the folder, not the file, so the folder must be synced for the new name to
  // last.
  return SyncFolder(QFileInfo(path).path());
}

}  // namespace si::tools
