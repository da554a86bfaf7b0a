#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/result.h"
#include "invoice/layout_row.h"

namespace si::invoice {

// A recordset of no rows of `table`, to add rows to: it reads no stored row when it opens. A missing
// table is created by `create` (once) first.
dao::Result<dao::Recordset> OpenForAppend(dao::Database& db, const QString& table,
                                          const std::function<dao::Status()>& create);

// Adds `row` as a new row: every column that holds a value and that the table has (positions from
// ColumnPositions); a table made by an older layout takes the row without its missing columns.
dao::Status AppendRow(dao::Recordset& rs, const std::vector<int>& positions, const LayoutRow& row);

}  // namespace si::invoice
