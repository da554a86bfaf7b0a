#pragma once

#include <string>

#include "dao/internal/connection.h"

namespace dao::internal {

// Where the SQL for one file runs: on the file's own connection under "main", or, while the file is
// attached to another connection's transaction, on that connection under the attachment's alias.
struct Target {
  Connection* exec = nullptr;  // runs the statements
  Connection* file = nullptr;  // owns the file's caches and counters
  std::string schema;

  std::string table(const QString& name) const;        // "schema"."name"
  std::string object(const char* catalogTable) const;  // "schema".catalogTable
};

Target targetOf(Connection& file);

}  // namespace dao::internal
