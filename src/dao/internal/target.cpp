/*
 * Names objects under a Target's schema and picks the connection a file's SQL runs on.
 */
#include "dao/internal/target.h"

#include "dao/internal/names.h"

namespace dao::internal {

std::string Target::table(const QString& name) const {
  return qualified(schema, name);
}

std::string Target::object(const char* catalogTable) const {
  return quoted(schema) + '.' + catalogTable;
}

Target targetOf(Connection& file) {
  // The host is used only while it is open with a transaction under way.
  if (file.host && file.host->isOpen() && file.host->txDepth > 0) return Target{file.host, &file, file.alias};
  return Target{&file, &file, "main"};
}

}  // namespace dao::internal
