/*
 * Opens a table, creating it once on NoSuchTable, and copies the description of any failure to the
 * caller's text.
 */
#include "dao/open_or_create.h"

namespace dao {

Result<Recordset> openOrCreate(Database& db, const QString& table, const std::function<Status()>& create,
                               QString* lastErrorText) {
  // Every failure path returns through here, so the text is set whichever step failed.
  const auto failed = [lastErrorText](const Error& error) -> Result<Recordset> {
    if (lastErrorText) *lastErrorText = error.description;
    return error;
  };
  Result<Recordset> rs = db.openRecordset(table);
  if (rs) return rs;
  if (rs.error().code != ErrorCode::NoSuchTable) return failed(rs.error());
  if (Status created = create(); !created) return failed(created.error());
  rs = db.openRecordset(table);
  if (!rs) return failed(rs.error());
  return rs;
}

}  // namespace dao
