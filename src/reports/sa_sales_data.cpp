/*
 * Answers "@@GetSASalesData@@". SalesDataQuery maps the request's kind, its most specific filled
 * hierarchy level and an optional principal code to one statement on a statistics table, ordered
 * by principal, group and item. SendSASalesData runs the statement in the named year's history
 * file. StreamSAGroups then sends one record per run of equal ItemCode, compared in exact case. A
 * bad kind, an unknown year, a missing file or table, or a yearly flag beyond 16 bits each end in
 * the end token alone.
 */
#include <span>

#include "dao/query.h"
#include "net/connection.h"
#include "reports/sales_analysis.h"

namespace si::reports {

namespace {

// A filtering level: its column, and the condition alone or with the principal.
struct PrincipalLevel {
  const QString SAQueryRequest::*field;
  dao::SqlFragment alone;
  dao::SqlFragment withPrincipal;
};

// Lowest level first, so the first level the request fills is the one used.
const PrincipalLevel kGeoLevels[] = {
    {&SAQueryRequest::subRoute, "SubRouteCode = ?", "SubRouteCode = ? And PrincipalCode = ?"},
    {&SAQueryRequest::route, "RouteCode = ?", "RouteCode = ? And PrincipalCode = ?"},
    {&SAQueryRequest::stockPoint, "StockPointCode = ?", "StockPointCode = ? And PrincipalCode = ?"},
    {&SAQueryRequest::depot, "DepoCode = ?", "DepoCode = ? And PrincipalCode = ?"},
    {&SAQueryRequest::area, "AreaCode = ?", "AreaCode = ? And PrincipalCode = ?"},
};
const PrincipalLevel kMarketLevels[] = {
    {&SAQueryRequest::salesman, "Salesman = ?", "Salesman = ? And PrincipalCode = ?"},
    {&SAQueryRequest::mpLevel2, "MPLevel2 = ?", "MPLevel2 = ? And PrincipalCode = ?"},
    {&SAQueryRequest::mpLevel1, "MPLevel1 = ?", "MPLevel1 = ? And PrincipalCode = ?"},
    {&SAQueryRequest::mpLevel0, "MPLevel0 = ?", "MPLevel0 = ? And PrincipalCode = ?"},
};
const PrincipalLevel kOutletTypeLevels[] = {
    {&SAQueryRequest::outletType, "OutletType = ?", "OutletType = ? And PrincipalCode = ?"},
};

struct KindTable {
  const char* table;
  std::span<const PrincipalLevel> levels;
  bool principalWithoutLevel;  // no level given: the principal filter alone, on the group table
};

// Indexed by kind, 0 to 3. Example with every level "All" and keyCode "P1": kind 2 reads
// MPSalesDataPeriod with no filter, because principalWithoutLevel is false, while kind 1 reads
// GroupSalesDataPeriod with PrincipalCode = P1.
const KindTable kKinds[] = {
    {"GroupSalesDataPeriod", {}, true},
    {"GeoSalesDataPeriod", kGeoLevels, true},
    {"MPSalesDataPeriod", kMarketLevels, false},
    {"OutletTypeSalesDataPeriod", kOutletTypeLevels, false},
};

// The statement of a request; nullopt for a kind that names no table.
std::optional<dao::Query> SalesDataQuery(const SAQueryRequest& r) {
  if (r.kind != 0 && r.kind != 1 && r.kind != 2 && r.kind != 3) return std::nullopt;
  const KindTable& kind = kKinds[static_cast<int>(r.kind)];
  const bool principal = !IsAllField(r.keyCode);
  const dao::Value principalValue = dao::Value::text(r.keyCode);
  for (const PrincipalLevel& level : kind.levels) {
    const QString& value = r.*level.field;
    if (IsAllField(value)) continue;
    dao::Query query(QLatin1String(kind.table) + r.tableSuffix());
    if (principal)
      query.where(level.withPrincipal, {dao::Value::text(value), principalValue});
    else
      query.where(level.alone, {dao::Value::text(value)});
    query.orderBy("PrincipalCode, GroupCode, ItemCode");
    return query;
  }
  // Kinds 0 and 1 fall back to the group table here. Without a principal, the whole table is read.
  dao::Query query(QLatin1String(kind.principalWithoutLevel ? "GroupSalesDataPeriod" : kind.table) +
                   r.tableSuffix());
  if (kind.principalWithoutLevel && principal) query.where("PrincipalCode = ?", {principalValue});
  query.orderBy("PrincipalCode, GroupCode, ItemCode");
  return query;
}

}  // namespace

QCoro::Task<> SendSASalesData(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  const SAQueryRequest r = ParseSAQueryRequest(request.receiveBuffer);
  dao::Recordset rows;
  // A yearly flag beyond 16 bits is a bad request: the end token alone.
  if (r.yearly) {
    dao::Database history = OpenNamedYearForQuery(ctx, r.tableSuffix());
    const auto query = SalesDataQuery(r);
    if (history.isOpen() && query) {
      // A missing table or a statement the engine refuses: the empty answer.
      if (auto opened = history.openRecordset(*query, dao::RecordsetType::Snapshot); opened.ok())
        rows = std::move(*opened);
    }
  }
  // Runs are cut only where ItemCode changes between adjacent rows. Under this ordering, one item
  // sold under two principals or groups can come out as two records.
  co_await StreamSAGroups(conn, std::move(rows), QStringLiteral("ItemCode"), r.isYearly(),
                          KeyBreak::ExactCase);
}

}  // namespace si::reports
