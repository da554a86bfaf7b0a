/*
 * Builds the list selections of the Turbo aging: for each code in the slot's ListCodes it ages
 * every card row of the outlets that code selects and appends one fixed-width total line. Lines go
 * out through a ReportStream acknowledged on the AR state, keyed by the code each message names.
 * Records wait in a buffer until the next message, and the end message carries whatever remains.
 * The two entry points differ only in the record builder: sums alone, or sums followed by row
 * counts.
 */
#include "net/connection.h"
#include "net/report_stream.h"
#include "net/slot_state.h"
#include "reports/aging_reports.h"
#include "reports/ar_reports.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"

namespace si::reports {

namespace {

const QString kInProgress = QStringLiteral("@@ARAgingAllSalesmanTurbo-InProgress@@");
const QString kEnd = QStringLiteral("@@EOF-ARAgingAllSalesmanTurbo@@");
constexpr int kSubRouteCodesPerMessage = 25;

using ListRecord = QString (*)(const QString&, const AgingBuckets&);

// Every card row of the code's outlets, group by group as the summary rows name them.
AgingBuckets AgeCode(dao::Database& db, const QString& site, const dao::Query& query,
                     const AgingBounds& bounds, double workingDate) {
  AgingBuckets buckets;
  auto opened = db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!opened.ok()) {
    // A missing table ages nothing, so the code's line shows seven zeros; any other open error
    // throws ReportFailed.
    if (opened.error().code == dao::ErrorCode::NoSuchTable) return buckets;
    throw ReportFailed(opened.error());
  }
  dao::Recordset& rows = *opened;
  while (!rows.eof()) {
    // AgeOutletGroup takes the buckets so far as its starting value and returns them with this
    // row's outlet added, so the reassignment keeps a running total over all of the code's rows.
    buckets = Require(AgeOutletGroup(db, site, TextOf(rows, QStringLiteral("OutletCode")),
                                     TextOf(rows, QStringLiteral("GroupProductCode")), bounds, workingDate,
                                     SalesRule::EveryRow, buckets));
    if (!rows.moveNext()) break;
  }
  rows.close();
  return buckets;
}

QCoro::Task<> AgingList(ReportContext& ctx, net::ConnRef conn, dao::Database db, AgingBounds bounds,
                        ListMode mode, QString groupProductFilter, QString outletTypeFilter,
                        ListRecord listRecord) {
  const QString site = ctx.siteSuffix();
  const QString listCodes = conn.as<net::ReportSlotState>().ListCodes;
  net::StreamRules rules;
  rules.field = net::AckField::AR;
  rules.delivered = net::StreamRules::Delivered::KeyIsAckText;  // the client named this very code
  // The code field starts right after the token, at position size()+1 counting from 1, as
  // text::Mid counts below.
  rules.keyPos = kInProgress.size() + 1;
  rules.period = rules.firstPeriod = conn.connection().env().timings.replyPeriod;
  net::ReportStream stream(conn, rules);

  QString buffer;
  int batchCounter = 0;
  const int count = ListCodeCount(listCodes);
  for (int k = 0; k < count; ++k) {
    // Codes are 20-character fields; code k starts at 20k+1, e.g. k=2 takes characters 41..60.
    const QString code = text::Trim(text::Mid(listCodes, 20 * k + 1, 20));
    conn.as<net::ReportSlotState>().CurrentListCode = code;
    // A salesman list sends a message at every code, a sub-route list at every 25th; each carries the
    // records collected before the code it names.
    bool send = mode == ListMode::Salesman;
    // With 30 sub-route codes, code 25 sends the records of codes 1..24, and the end message
    // carries those of codes 25..30.
    if (mode == ListMode::SubRoute && ++batchCounter == kSubRouteCodesPerMessage) {
      batchCounter = 0;
      send = true;
    }
    if (send) {
      // A false from record ends the list with no end message.
      if (!co_await stream.record(text::ToWire(kInProgress + TextField(code) + buffer))) co_return;
      buffer.clear();
    }
    const AgingBuckets buckets =
        AgeCode(db, site, ListCodeQuery(site, mode, code, groupProductFilter, outletTypeFilter), bounds,
                ctx.workingDate);
    buffer += listRecord(code, buckets);
  }
  co_await stream.end(text::ToWire(kEnd + buffer));
}

}  // namespace

QCoro::Task<> SendARAgingAllSalesmanTurbo(ReportContext& ctx, net::ConnRef conn, dao::Database db,
                                          AgingBounds bounds, ListMode mode, QString groupProductFilter,
                                          QString outletTypeFilter) {
  // Both entry points share AgingList and choose only the record builder.
  return AgingList(ctx, std::move(conn), std::move(db), bounds, mode, std::move(groupProductFilter),
                   std::move(outletTypeFilter), &AgingListRecord);
}

QCoro::Task<> SendARAgingAllSalesmanTurboNew(ReportContext& ctx, net::ConnRef conn, dao::Database db,
                                             AgingBounds bounds, ListMode mode, QString groupProductFilter,
                                             QString outletTypeFilter) {
  return AgingList(ctx, std::move(conn), std::move(db), bounds, mode, std::move(groupProductFilter),
                   std::move(outletTypeFilter), &AgingListCountRecord);
}

}  // namespace si::reports
