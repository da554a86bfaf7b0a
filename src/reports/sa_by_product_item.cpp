/*
 * Answers "@@GetSASalesDataByProductItem@@". ByItemQuery turns the request's kind, the most
 * specific hierarchy level it fills and an optional item code into one filtered, ordered
 * statement, and names the column one level below as the group key. SendSASalesDataByProductItem
 * runs that statement as a snapshot in the named year's history file. StreamSAGroups then sums
 * runs of that key, compared without letter case. When any step yields nothing, the rows stay
 * closed and the client gets the end token alone.
 */
#include <span>

#include "dao/query.h"
#include "net/connection.h"
#include "reports/sales_analysis.h"

namespace si::reports {

namespace {

// A level of the selection: its request field, its condition alone and with the item, the group key
// one level below and, when the item is given, the table that carries that key.
struct ItemLevel {
  const QString SAQueryRequest::*field;
  dao::SqlFragment alone;
  dao::SqlFragment withItem;
  const char* groupKey;
  const char* tableWithItem;  // nullptr: the kind's table
};

// Ordered from the lowest level up, so the loop in ByItemQuery takes the most specific level the
// request fills. Only the sub-route level with an item reads ALLSalesDataPeriod instead of the
// kind's table.
const ItemLevel kGeoLevels[] = {
    {&SAQueryRequest::subRoute, "SubRouteCode = ?", "SubRouteCode = ? And ItemCode = ?", "OutletType",
     "ALLSalesDataPeriod"},
    {&SAQueryRequest::route, "RouteCode = ?", "RouteCode = ? And ItemCode = ?", "SubRouteCode", nullptr},
    {&SAQueryRequest::stockPoint, "StockPointCode = ?", "StockPointCode = ? And ItemCode = ?", "RouteCode",
     nullptr},
    {&SAQueryRequest::depot, "DepoCode = ?", "DepoCode = ? And ItemCode = ?", "StockPointCode", nullptr},
    {&SAQueryRequest::area, "AreaCode = ?", "AreaCode = ? And ItemCode = ?", "DepoCode", nullptr},
};
const ItemLevel kMarketLevels[] = {
    {&SAQueryRequest::salesman, "Salesman = ?", "Salesman = ? And ItemCode = ?", "OutletType",
     "ALLSalesDataPeriod"},
    {&SAQueryRequest::mpLevel2, "MPLevel2 = ?", "MPLevel2 = ? And ItemCode = ?", "Salesman", nullptr},
    {&SAQueryRequest::mpLevel1, "MPLevel1 = ?", "MPLevel1 = ? And ItemCode = ?", "MPLevel2", nullptr},
    {&SAQueryRequest::mpLevel0, "MPLevel0 = ?", "MPLevel0 = ? And ItemCode = ?", "MPLevel1", nullptr},
};
const ItemLevel kOutletTypeLevels[] = {
    {&SAQueryRequest::outletType, "OutletType = ?", "OutletType = ? And ItemCode = ?", "PrincipalCode",
     nullptr},
};

struct ItemKind {
  const char* table;
  std::span<const ItemLevel> levels;
  const char* groupKeyWithoutLevel;
  dao::SqlFragment order;
};

// Indexed by the request's kind, 0 to 3. The group kind has no levels, so it always groups by
// WHCode. The order lists fix the row order in which StreamSAGroups finds its runs of equal keys.
const ItemKind kKinds[] = {
    {"GroupSalesDataPeriod", {}, "WHCode", "WHCode"},
    {"GeoSalesDataPeriod", kGeoLevels, "AreaCode",
     "AreaCode, DepoCode, StockPointCode, RouteCode, SubRouteCode"},
    {"MPSalesDataPeriod", kMarketLevels, "MPLevel0", "MPLevel0, MPLevel1, MPLevel2, Salesman"},
    {"OutletTypeSalesDataPeriod", kOutletTypeLevels, "OutletType", "OutletType"},
};

struct Selection {
  dao::Query query;
  QString groupKey;
};

std::optional<Selection> ByItemQuery(const SAQueryRequest& r) {
  // kind is parsed as a double, so a fraction such as 1.5 fails all four tests and gives no
  // statement.
  if (r.kind != 0 && r.kind != 1 && r.kind != 2 && r.kind != 3) return std::nullopt;
  const ItemKind& kind = kKinds[static_cast<int>(r.kind)];
  const bool item = !IsAllField(r.keyCode);
  const dao::Value itemValue = dao::Value::text(r.keyCode);
  // Example: kind 1, subRoute "All", route "R07", keyCode "I42". The sub-route level is skipped
  // and the route level matches, giving RouteCode = ? And ItemCode = ? on GeoSalesDataPeriod plus
  // suffix, grouped by SubRouteCode.
  for (const ItemLevel& level : kind.levels) {
    const QString& value = r.*level.field;
    if (IsAllField(value)) continue;
    const char* table = item && level.tableWithItem ? level.tableWithItem : kind.table;
    Selection s{dao::Query(QLatin1String(table) + r.tableSuffix()), QLatin1String(level.groupKey)};
    if (item)
      s.query.where(level.withItem, {dao::Value::text(value), itemValue});
    else
      s.query.where(level.alone, {dao::Value::text(value)});
    s.query.orderBy(kind.order);
    return s;
  }
  // Reached when every level is "all" or the kind has none: the kind's whole table, grouped by its
  // top key and filtered by item only when one is given.
  Selection s{dao::Query(QLatin1String(kind.table) + r.tableSuffix()),
              QLatin1String(kind.groupKeyWithoutLevel)};
  if (item) s.query.where("ItemCode = ?", {itemValue});
  s.query.orderBy(kind.order);
  return s;
}

}  // namespace

QCoro::Task<> SendSASalesDataByProductItem(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  const SAQueryRequest r = ParseSAQueryRequest(request.receiveBuffer);
  dao::Recordset rows;
  QString groupKey;
  // Tests only that the flag parsed as 16 bits. A zero flag still runs, as a period request with
  // the full period key.
  if (r.yearly) {
    dao::Database history = OpenNamedYearForQuery(ctx, r.tableSuffix());
    if (auto selection = ByItemQuery(r); history.isOpen() && selection) {
      groupKey = selection->groupKey;
      if (auto opened = history.openRecordset(selection->query, dao::RecordsetType::Snapshot); opened.ok())
        rows = std::move(*opened);
    }
  }
  // Keys differing only in letter case form one group; a Null key groups with blank ones.
  co_await StreamSAGroups(conn, std::move(rows), groupKey, r.isYearly(), KeyBreak::IgnoreCase);
}

}  // namespace si::reports
