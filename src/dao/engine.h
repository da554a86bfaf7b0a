#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>

#include "dao/result.h"

namespace dao {

class Workspace;

namespace internal {
struct EngineCore;
}

enum class OpenMode { Shared, ReadOnly, Exclusive };

struct EngineOptions {
  // Bytes of row data a snapshot keeps in memory before it moves its rows to a temporary file.
  std::size_t snapshotMemoryBudget = std::size_t{8} << 20;
  // Renames a file over another (the last step of replaceFile); returns 0 or -1 like ::rename.
  std::function<int(const QByteArray& from, const QByteArray& to)> renameFile;
};

// The database engine: the workspace collection and the files open in it. Paths are spelled as the
// server spells them ("\\" separators, any letter case) and resolved to the files on disk.
class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();  // closes every file
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Item 0 of the collection (position 1 of the callers' pool). Closing it does nothing.
  Workspace& defaultWorkspace();
  // The workspace collection: count, items from 0 (0 <= index < count; asserted, and out of range gives
  // the default workspace), exact-name look-up (nullptr when absent).
  int workspaceCount() const;
  Workspace& workspace(int index);
  Workspace* findWorkspace(const QString& name);
  // A new named workspace. It takes part in the collection only once appended; a workspace never
  // appended stays private to its creator.
  std::shared_ptr<Workspace> createWorkspace(const QString& name);
  void appendWorkspace(const std::shared_ptr<Workspace>& workspace);

  // Writes a compacted copy of `source` to `destination` (which must not exist) with the same
  // password. Refuses a source with open handles.
  Status compactDatabase(const QString& source, const QString& destination, const QString& password);
  // Puts `replacement` in the place of `target`: flushed to disk first, then renamed over it, so any
  // failure leaves `target` as it was. Refuses files with open handles.
  Status replaceFile(const QString& replacement, const QString& target);
  // The format code stamped in a file, read without a password.
  Result<QString> probeFormat(const QString& path);
  // The code stamped into the files this engine creates.
  static QString currentFormat();
  // Closes every database and recordset of every workspace and removes the named workspaces from the
  // collection; their handles report ObjectClosed from then on.
  void closeAll();

 private:
  std::shared_ptr<internal::EngineCore> core_;
};

}  // namespace dao
