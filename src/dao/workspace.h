#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "dao/database.h"
#include "dao/engine.h"
#include "dao/result.h"

namespace dao {

namespace internal {
struct DatabaseState;
}

// A named workspace: the databases opened through it close with it.
class Workspace {
 public:
  const QString& name() const { return name_; }
  bool isOpen() const { return open_; }
  bool isDefault() const { return default_; }

  // Creates a new file (never over an existing one: FileExists, the file untouched) with the locale
  // text (";LANGID=0x0409;CP=1252;COUNTRY=0") and a password ("" for none), then opens it shared.
  Result<Database> createDatabase(const QString& path, const QString& locale, const QString& password);
  // Opens an existing file; never creates one.
  Result<Database> openDatabase(const QString& path, OpenMode mode = OpenMode::Shared,
                                const QString& password = {});
  // Closes the databases opened here and leaves the collection. A no-op for the default workspace.
  void close();
  // Nothing to refresh: the collection is always current.
  void refresh() {}

  Workspace(std::weak_ptr<internal::EngineCore> core, QString name, bool isDefault);

 private:
  friend class Engine;
  void closeDatabases();

  std::weak_ptr<internal::EngineCore> core_;
  QString name_;
  bool default_;
  bool open_ = true;
  std::vector<std::weak_ptr<internal::DatabaseState>> databases_;
};

}  // namespace dao
