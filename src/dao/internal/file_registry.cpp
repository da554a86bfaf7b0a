/*
 * Maps canonical file paths to weak references to their connections, so every handle of a file
 * shares one connection while the registry never keeps it alive. acquire opens or reuses a
 * connection, enforces exclusive access and checks the password. release undoes acquire's counts,
 * and closeAll closes whatever connections are still held.
 */
#include "dao/internal/engine_core.h"

#include <QFileInfo>
#include <QSysInfo>

#include "dao/internal/catalog.h"
#include "dao/internal/target.h"

namespace dao::internal {

QString FileRegistry::canonical(const QString& resolvedPath) {
  const QFileInfo info(resolvedPath);
  const QString canonicalPath = info.canonicalFilePath();
  // canonicalFilePath is empty when the file does not exist, so the absolute path becomes the key
  // instead.
  return canonicalPath.isEmpty() ? info.absoluteFilePath() : canonicalPath;
}

std::shared_ptr<Connection> FileRegistry::find(const QString& path) const {
  auto it = files_.find(canonical(path));
  if (it == files_.end()) return nullptr;
  std::shared_ptr<Connection> conn = it->second.lock();
  // An expired or closed connection counts as absent, so a later acquire opens a new one.
  return conn && conn->isOpen() ? conn : nullptr;
}

Result<std::shared_ptr<Connection>> FileRegistry::acquire(const QString& path, OpenMode mode,
                                                          const QString& password) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return makeError(ErrorCode::FileNotFound, path);
  const QString key = canonical(path);
  std::shared_ptr<Connection> conn = find(key);
  if (conn) {
    if (conn->exclusive)
      return makeError(
          ErrorCode::FileInUse, 3356,
          QStringLiteral("You attempted to open a database that is already opened exclusively by "
                         "user 'Admin' on machine '%1'. Try again when the database is available.")
              .arg(QSysInfo::machineHostName()));
    // An exclusive open is refused while any handle holds the file; any open beside an exclusive
    // one was refused just above, with its own message.
    if (mode == OpenMode::Exclusive && conn->handles > 0) return makeError(ErrorCode::FileInUse, path);
    // A read-only connection is upgraded in place when a writing handle joins it.
    if (mode != OpenMode::ReadOnly && conn->readOnly())
      if (Status s = conn->reopenReadWrite(); !s) return s.error();
  } else {
    // The full-disk log is made once per path and outlives connections, so an episode continues
    // across reopens.
    std::shared_ptr<FullDiskLog>& fullDisk = fullDisk_[key];
    if (!fullDisk) fullDisk = std::make_shared<FullDiskLog>();
    Result<std::shared_ptr<Connection>> opened = Connection::open(key, mode == OpenMode::ReadOnly, fullDisk);
    if (!opened) return opened.error();
    conn = *opened;
  }
  // Every open, also of a file already open, checks the password.
  Result<Meta> meta = readMeta(targetOf(*conn));
  if (!meta)
    return meta.error().code == ErrorCode::IoError ? makeError(ErrorCode::NotADatabase, path) : meta.error();
  if (!keyMatches(meta->key, password)) return makeError(ErrorCode::InvalidPassword);
  // The connection is registered and counted only after the password check passes.
  files_[key] = conn;
  ++conn->handles;
  if (mode == OpenMode::Exclusive) conn->exclusive = true;
  return conn;
}

void FileRegistry::release(Connection& conn, bool exclusive) {
  if (conn.handles > 0) --conn.handles;
  if (exclusive) conn.exclusive = false;
}

void FileRegistry::closeAll() {
  for (auto& [path, weak] : files_)
    if (std::shared_ptr<Connection> conn = weak.lock()) conn->close();
  files_.clear();
}

}  // namespace dao::internal
