#pragma once

#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "dao/engine.h"
#include "dao/internal/connection.h"

namespace dao {
class Workspace;
}

namespace dao::internal {

// Keeps one connection per file (by canonical path) for every handle of the file in an engine.
class FileRegistry {
 public:
  // A connection to the existing file at `path` (already resolved), opened for `mode` after the
  // password check; counts the new handle. Refuses an exclusive open beside other handles and any open
  // beside an exclusive one (FileInUse). Never creates a file.
  Result<std::shared_ptr<Connection>> acquire(const QString& path, OpenMode mode, const QString& password);
  // Gives back a handle counted by acquire().
  static void release(Connection& conn, bool exclusive);
  // The live connection of a file, if any.
  std::shared_ptr<Connection> find(const QString& path) const;
  // Closes every connection, whoever still holds it.
  void closeAll();

  static QString canonical(const QString& resolvedPath);

 private:
  std::map<QString, std::weak_ptr<Connection>> files_;
  // Each file's episode of a full disk, kept while its connections come and go.
  std::map<QString, std::shared_ptr<FullDiskLog>> fullDisk_;
};

// What an engine's workspaces and handles share.
struct EngineCore {
  EngineOptions options;
  FileRegistry registry;
  std::vector<std::shared_ptr<Workspace>> workspaces;  // the collection; item 0 is the default
};

}  // namespace dao::internal
