/*
 * Builds the key values of statistics rows from a staged invoice. HeaderKey normalizes the
 * header's eleven key sources once per invoice. LineKey and BonusKey copy that key and overwrite
 * only the item, group and principal columns, so every row of an invoice shares the header part.
 * Every value passes through NormalizedKey, and the first value that is too long fails the whole
 * key.
 */
#include "statistics/statistics_row_key.h"

#include "text/fixed_width.h"

namespace si::statistics {

namespace {

dao::Result<StatisticsRowKey> WithItem(const StatisticsRowKey& headerKey, const QString& item,
                                       const QString& group, const QString& principal) {
  // A copy, so the one header key serves both the line and its bonus without change.
  StatisticsRowKey key = headerKey;
  const std::pair<KeyColumn, const QString*> items[] = {
      {KeyColumn::ItemCode, &item}, {KeyColumn::GroupCode, &group}, {KeyColumn::PrincipalCode, &principal}};
  for (const auto& [column, source] : items) {
    dao::Result<QString> value = NormalizedKey(column, *source);
    if (!value) return value.error();
    key[column] = *value;
  }
  return key;
}

}  // namespace

dao::Result<QString> NormalizedKey(KeyColumn column, const QString& source) {
  const QString value = si::text::Trim(source);
  // Empty or all-blank sources become one blank: "   " gives " ".
  if (value.isEmpty()) return QStringLiteral(" ");
  // The length is measured after trimming: "  ABC  " counts 3, and a 13-character code fails.
  if (value.size() > kKeyWidth) {
    return dao::describedError(
        dao::ErrorCode::FieldTooSmall,
        QStringLiteral("The statistics key %1 '%2' is longer than the %3 characters of its column.")
            .arg(KeyColumnName(column), value)
            .arg(kKeyWidth));
  }
  return value;
}

dao::Result<StatisticsRowKey> HeaderKey(const StagedHeader& header) {
  using si::text::Mid;
  // Each geography cut is 20 characters wide but a key column holds 12, so a cut whose trimmed
  // text is longer than 12 fails here.
  const std::pair<KeyColumn, QString> sources[] = {
      {KeyColumn::AreaCode, Mid(header.GeoHierarchie, 1, 20)},
      {KeyColumn::DepoCode, Mid(header.GeoHierarchie, 21, 20)},
      {KeyColumn::StockPointCode, Mid(header.GeoHierarchie, 41, 20)},
      {KeyColumn::RouteCode, Mid(header.GeoHierarchie, 61, 20)},
      {KeyColumn::SubRouteCode, header.UnderSubRoute},
      {KeyColumn::MPLevel0, Mid(header.Hierarchie, 7, 12)},
      {KeyColumn::MPLevel1, Mid(header.Hierarchie, 25, 12)},
      {KeyColumn::MPLevel2, Mid(header.Hierarchie, 43, 12)},
      {KeyColumn::Salesman, header.SalesmanCode},
      {KeyColumn::OutletType, header.OutletType},
      {KeyColumn::WHCode, header.WareHouseCode},
  };
  // ItemCode, GroupCode and PrincipalCode stay empty here until WithItem sets them.
  StatisticsRowKey key;
  for (const auto& [column, source] : sources) {
    dao::Result<QString> value = NormalizedKey(column, source);
    if (!value) return value.error();
    key[column] = *value;
  }
  return key;
}

dao::Result<StatisticsRowKey> LineKey(const StatisticsRowKey& headerKey, const StagedLine& line) {
  return WithItem(headerKey, line.ItemCode, line.GroupProduct, line.PrincipalCode);
}

dao::Result<StatisticsRowKey> BonusKey(const StatisticsRowKey& headerKey, const StagedLine& line) {
  return WithItem(headerKey, line.BonusCode, line.BonusGroupProduct, line.BonusPrincipalCode);
}

}  // namespace si::statistics
