#pragma once

#include <QString>

#include "dao/result.h"

namespace dao::internal {

// Creates a new empty database file at `path` (resolved) with the catalog, the locale text and the
// password's key check. The file is built under a temporary name beside it and renamed into place only
// if `path` does not exist, so an existing file is never touched and a half-made one never appears.
Status createDatabaseFile(const QString& path, const QString& locale, const QString& password);

}  // namespace dao::internal
