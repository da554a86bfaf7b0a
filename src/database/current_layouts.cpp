/*
 * Runs each aged table's registered upgrade only when the table differs from how it was last found
 * current. keep compares the table's stamp with the one cached after the last upgrade.
 * keepSummaryTables applies keep to the four AR tables of the summary file and stops at the first
 * failure.
 */
#include "database/current_layouts.h"

#include "database/layouts/ar_layouts.h"

namespace si::database {

void CurrentLayouts::set(AgedTable kind, Upgrade upgrade) {
  upgrades_[static_cast<int>(kind)] = std::move(upgrade);
}

dao::Status CurrentLayouts::keep(dao::Database& db, AgedTable kind, const QString& table) {
  const Upgrade& upgrade = upgrades_[static_cast<int>(kind)];
  if (!upgrade || !db.isOpen() || db.isReadOnly()) return {};
  // Path and table name are lowered, so differently cased spellings of the same table share one
  // cache entry.
  const QString key = (db.path() + QLatin1Char('|') + table).toLower();
  dao::Result<dao::TableStamp> before = db.tableStamp(table);
  if (!before.ok()) return before.error();
  if (!before->exists()) return {};
  const auto known = current_.find(key);
  if (known != current_.end() && known->second == *before) return {};
  if (dao::Status upgraded = upgrade(db, table); !upgraded.ok()) return upgraded;
  // The stamp is read again after the upgrade because the upgrade itself changes the table;
  // caching the earlier stamp would rerun it on the next request.
  dao::Result<dao::TableStamp> after = db.tableStamp(table);
  if (!after.ok()) return after.error();
  // Only a successful upgrade is cached, so a failed one runs again next time.
  current_[key] = *after;
  return {};
}

dao::Status CurrentLayouts::keepSummaryTables(dao::Database& summaryDb, const QString& siteSuffix) {
  const std::pair<AgedTable, QString> tables[] = {
      {AgedTable::ARCard, ARCardTableName(siteSuffix)},
      {AgedTable::PendingARCard, PendingARCardTableName(siteSuffix)},
      {AgedTable::ARSummary, ARSummaryTableName(siteSuffix)},
      {AgedTable::PendingARSummary, PendingARSummaryTableName(siteSuffix)},
  };
  for (const auto& [kind, table] : tables) {
    if (dao::Status kept = keep(summaryDb, kind, table); !kept.ok()) return kept;
  }
  return {};
}

}  // namespace si::database
