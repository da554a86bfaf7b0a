/*
 * Adds rows to a table without reading its stored rows. OpenForAppend opens an empty dynaset and
 * creates the table on NoSuchTable; AppendRow fills one new row by column positions.
 */
#include "invoice/table_rows.h"

#include "dao/query.h"

namespace si::invoice {

dao::Result<dao::Recordset> OpenForAppend(dao::Database& db, const QString& table,
                                          const std::function<dao::Status()>& create) {
  dao::Query none(table);
  // The condition matches no row, so opening reads nothing.
  none.where("False");
  auto rs = db.openRecordset(none, dao::RecordsetType::Dynaset);
  // Only NoSuchTable triggers creation; any other error is returned unchanged.
  if (rs.ok() || rs.error().code != dao::ErrorCode::NoSuchTable) return rs;
  if (auto created = create(); !created.ok()) return created.error();
  return db.openRecordset(none, dao::RecordsetType::Dynaset);
}

dao::Status AppendRow(dao::Recordset& rs, const std::vector<int>& positions, const LayoutRow& row) {
  if (auto added = rs.addNew(); !added.ok()) return added;
  for (int i = 0; i < static_cast<int>(positions.size()); ++i) {
    const dao::Value& value = row.at(i);
    if (positions[i] < 0 || value.isNull()) continue;
    if (auto set = rs.setValue(positions[i], value); !set.ok()) {
      // The pending new row is cancelled so the recordset does not stay in its add state.
      rs.cancelUpdate();
      return set;
    }
  }
  return rs.update();
}

}  // namespace si::invoice
