/*
 * Turns a TableLayout into a stored table: all fields go into the table definition, the table is
 * appended once, and then each index is created and appended on its own.
 */
#include "database/layouts/table_layout.h"

#include "dao/tabledef.h"

namespace si::database {

dao::Status CreateTable(dao::Database& db, const QString& tableName, const TableLayout& layout) {
  dao::TableDef table = db.createTableDef(tableName);
  for (const FieldDef& field : layout.fields) table.createField(field.name, field.type, field.size);
  if (dao::Status stored = table.append(); !stored) return stored;
  for (const IndexDef& indexDef : layout.indexes) {
    dao::Index index = table.createIndex(indexDef.name);
    index.addField(indexDef.column);
    // Returns at the first failing index append, so later indexes in the layout are not attempted.
    if (dao::Status appended = table.appendIndex(index); !appended) return appended;
  }
  return {};
}

}  // namespace si::database
