#pragma once

#include <QString>

#include <array>

#include "dao/result.h"
#include "statistics/sales_data_kind.h"
#include "statistics/staged_invoice.h"

namespace si::statistics {

// The key values that address one statistics row, one per key column. Each value is taken from its
// source (a staged line or header column, or a cut of GeoHierarchie or Hierarchie), trimmed, and kept as
// one blank when nothing is left, so that the same value is selected and stored and an empty key finds
// its row again. Texts compare without regard to ASCII letter case, as the tables do.
class StatisticsRowKey {
 public:
  const QString& operator[](KeyColumn column) const { return values_[static_cast<int>(column)]; }
  QString& operator[](KeyColumn column) { return values_[static_cast<int>(column)]; }

 private:
  std::array<QString, kKeyColumnCount> values_;
};

// A key value as selected and stored: trimmed, " " when empty. A value longer than a key column holds
// is refused (FieldTooSmall, naming the column and the value): the invoice's statistics are then
// rolled back as a whole instead of losing or merging a row.
dao::Result<QString> NormalizedKey(KeyColumn column, const QString& source);

// The header's part of every key of the invoice: geography, market levels, salesman, outlet type,
// warehouse.
dao::Result<StatisticsRowKey> HeaderKey(const StagedHeader& header);
// The line's own row: the header's key with the line's ItemCode, GroupProduct and PrincipalCode.
dao::Result<StatisticsRowKey> LineKey(const StatisticsRowKey& headerKey, const StagedLine& line);
// The row of the line's bonus goods: the header's key with BonusCode, BonusGroupProduct and
// BonusPrincipalCode.
dao::Result<StatisticsRowKey> BonusKey(const StatisticsRowKey& headerKey, const StagedLine& line);

}  // namespace si::statistics
