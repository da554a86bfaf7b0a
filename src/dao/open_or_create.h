#pragma once

#include <QString>
#include <functional>

#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/result.h"

namespace dao {

// Opens `table` as a table-type recordset; when it does not exist (NoSuchTable, and only then), runs
// `create` once and opens again. Every other failure is returned as it is, so there is no open-create
// loop. The description of a failure is stored in *lastErrorText when given.
Result<Recordset> openOrCreate(Database& db, const QString& table, const std::function<Status()>& create,
                               QString* lastErrorText = nullptr);

}  // namespace dao
