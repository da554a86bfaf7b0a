#pragma once

#include <QString>
#include <vector>

#include "dao/internal/catalog.h"
#include "dao/internal/target.h"
#include "dao/result.h"
#include "dao/schema.h"

namespace dao::internal {

// Schema changes. Each is all-or-nothing (one transaction, or a savepoint inside an open one) and keeps
// the catalog tables in step with SQLite's schema. Creating something that exists fails and changes
// nothing.

// A table of `fields`, with the hidden row identity "_rid" first. Text fields of SQL origin accept "".
Status createTable(const Target& target, const QString& name, std::vector<Field> fields, bool sqlOrigin);
Status createIndex(const Target& target, const QString& table, const Index& index);
Status deleteIndex(const Target& target, const QString& table, const QString& index);
// Removes the table, its indexes and their catalog entries.
Status dropTable(const Target& target, const QString& table);
// Deletes every row of the table (one statement: all or nothing).
Status deleteAllRows(const Target& target, const QString& table);
// ALTER TABLE ADD COLUMN; the new field accepts "".
Status addColumn(const Target& target, const QString& table, Field field);
Status renameTable(const Target& target, const QString& from, const QString& to);
// Copies `source` (a table described by `sourceInfo`, reachable as sourceSchema.source on
// target.exec) into a new table `name` of target: same fields and types, same rows in the same
// order, no indexes.
Status copyTableRows(const Target& target, const std::string& sourceSchema, const TableInfo& sourceInfo,
                     const QString& name);

// The error for a name that is not valid or is reserved by the layer.
Error invalidNameError(const QString& name);

}  // namespace dao::internal
