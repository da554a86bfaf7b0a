/*
 * Describes the five sales-data kinds and names their tables. For each kind it gives a table-name
 * stem, the select key columns (those that identify a row), a second list of key columns, and a
 * match clause with one placeholder per select key, in the same order. It also turns an 8-digit
 * period code into a StatisticsPeriod holding the code, its year and its month.
 */
#include "statistics/sales_data_kind.h"

namespace si::statistics {

QString KeyColumnName(KeyColumn column) {
  // Indexed by the KeyColumn value, so the order here must follow that enum.
  static const QString kNames[kKeyColumnCount] = {
      QStringLiteral("ItemCode"),   QStringLiteral("GroupCode"),    QStringLiteral("PrincipalCode"),
      QStringLiteral("AreaCode"),   QStringLiteral("DepoCode"),     QStringLiteral("StockPointCode"),
      QStringLiteral("RouteCode"),  QStringLiteral("SubRouteCode"), QStringLiteral("MPLevel0"),
      QStringLiteral("MPLevel1"),   QStringLiteral("MPLevel2"),     QStringLiteral("Salesman"),
      QStringLiteral("OutletType"), QStringLiteral("WHCode"),
  };
  return kNames[static_cast<int>(column)];
}

const KindInfo& InfoOf(SalesDataKind kind) {
  using K = KeyColumn;
  // Built once on the first call; the entries stay in the order of the SalesDataKind values.
  static const KindInfo kKinds[] = {
      {SalesDataKind::Geo,
       "GeoSalesDataPeriod",
       {K::ItemCode, K::AreaCode, K::DepoCode, K::StockPointCode, K::RouteCode, K::SubRouteCode},
       {K::ItemCode, K::GroupCode, K::PrincipalCode, K::AreaCode, K::DepoCode, K::StockPointCode,
        K::RouteCode, K::SubRouteCode},
       "ItemCode = ? And AreaCode = ? And DepoCode = ? And StockPointCode = ? And RouteCode = ? And "
       "SubRouteCode = ?"},
      {SalesDataKind::MP,
       "MPSalesDataPeriod",
       {K::ItemCode, K::MPLevel0, K::MPLevel1, K::MPLevel2, K::Salesman},
       {K::ItemCode, K::GroupCode, K::PrincipalCode, K::MPLevel0, K::MPLevel1, K::MPLevel2, K::Salesman},
       "ItemCode = ? And MPLevel0 = ? And MPLevel1 = ? And MPLevel2 = ? And Salesman = ?"},
      {SalesDataKind::Group,
       "GroupSalesDataPeriod",
       {K::ItemCode, K::GroupCode, K::PrincipalCode, K::WHCode},
       {K::ItemCode, K::GroupCode, K::PrincipalCode, K::WHCode},
       "ItemCode = ? And GroupCode = ? And PrincipalCode = ? And WHCode = ?"},
      {SalesDataKind::OutletType,
       "OutletTypeSalesDataPeriod",
       {K::ItemCode, K::OutletType},
       {K::ItemCode, K::GroupCode, K::PrincipalCode, K::OutletType},
       "ItemCode = ? And OutletType = ?"},
      {SalesDataKind::ALL,
       "ALLSalesDataPeriod",
       {K::ItemCode, K::AreaCode, K::DepoCode, K::StockPointCode, K::RouteCode, K::SubRouteCode, K::MPLevel0,
        K::MPLevel1, K::MPLevel2, K::Salesman, K::GroupCode, K::PrincipalCode, K::OutletType, K::WHCode},
       {K::ItemCode, K::AreaCode, K::DepoCode, K::StockPointCode, K::RouteCode, K::SubRouteCode, K::MPLevel0,
        K::MPLevel1, K::MPLevel2, K::Salesman, K::GroupCode, K::PrincipalCode, K::WHCode, K::OutletType},
       "ItemCode = ? And AreaCode = ? And DepoCode = ? And StockPointCode = ? And RouteCode = ? And "
       "SubRouteCode = ? And MPLevel0 = ? And MPLevel1 = ? And MPLevel2 = ? And Salesman = ? And "
       "GroupCode = ? And PrincipalCode = ? And OutletType = ? And WHCode = ?"},
  };
  // Subtracting 1 means the first kind, Geo, must have the value 1, and each entry must sit at its
  // kind's value minus one.
  return kKinds[static_cast<int>(kind) - 1];
}

QString PeriodTableName(SalesDataKind kind, const QString& periodCode) {
  // Period and year tables share one stem, so only the suffix tells them apart: the 8-digit period
  // code here, or the 4-character year below.
  return QString::fromLatin1(InfoOf(kind).tableName) + periodCode;
}

QString YearTableName(SalesDataKind kind, const QString& year) {
  return QString::fromLatin1(InfoOf(kind).tableName) + year;
}

std::optional<StatisticsPeriod> StatisticsPeriodOf(const QString& periodCode) {
  // Only the characters 0 to 9 pass, so signs, spaces and other Unicode digits are rejected before
  // toInt.
  if (periodCode.size() != 8) return std::nullopt;
  for (const QChar c : periodCode) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  // The first four digits are the year and the fifth and sixth the month, so a month of 00 or of
  // 13 and above fails.
  const int month = periodCode.mid(4, 2).toInt();
  if (month < 1 || month > 12) return std::nullopt;
  return StatisticsPeriod{periodCode, periodCode.left(4), month};
}

}  // namespace si::statistics
