#pragma once

#include <string>

#include "dao/internal/target.h"
#include "dao/result.h"

namespace dao::internal {

// Makes a group of statements all-or-nothing: a transaction holding the file's write lock on an idle
// connection, a SAVEPOINT inside an open transaction. Rolls back unless committed, and then forgets the
// cached catalogs it may have read in between.
class WriteScope {
 public:
  static Result<WriteScope> begin(const Target& target, Activity activity, const QString& item = {});
  WriteScope(WriteScope&& other) noexcept;
  WriteScope& operator=(WriteScope&&) = delete;
  ~WriteScope();

  Status commit();

 private:
  WriteScope(const Target& target, std::string savepoint, Activity activity, const QString& item);
  void rollback();

  Target target_;
  std::string savepoint_;  // empty for an outer BEGIN
  Activity activity_;
  QString item_;
  bool active_ = true;
};

// Forgets what was cached about a file whose changes were rolled back.
void forgetCaches(Connection& file);

}  // namespace dao::internal
