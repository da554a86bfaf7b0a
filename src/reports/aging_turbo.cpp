#include "net/connection.h"
#include "net/report_stream.h"
#include "net/slot_state.h"
#include "net/turbo_batch.h"
#include "reports/aging_reports.h"
#include "reports/ar_reports.h"
#include "text/cp1252.h"

namespace si::reports {

namespace {

const QByteArray kPrepare = QByteArrayLiteral("@@SendingARReportAgingPrepareForHeader@@");
const QByteArray kPrepareAllSalesman =
    QByteArrayLiteral("@@SendingARReportAgingPrepareForHeaderAllSalesman@@");
const QByteArray kInProgress = QByteArrayLiteral("@@ARReportAllAging-InProgress@@");
const QByteArray kEnd = QByteArrayLiteral("@@EOF-ARReportAgingTurbo@@");

using ListReport = QCoro::Task<> (*)(ReportContext&, net::ConnRef, dao::Database, AgingBounds, ListMode,
                                     QString, QString);

// The prepare message, acknowledged on the AR state and sent again after each time-out. A client's stop
// here does not end the report.
QCoro::Task<> SendPrepare(net::ConnRef conn, QByteArray token) {
  net::StreamRules rules;
  rules.field = net::AckField::AR;
  rules.onTimeout = net::StreamRules::OnTimeout::AlwaysResend;
  rules.period = rules.firstPeriod = conn.connection().env().timings.replyPeriod;
  net::ReportStream prepare(conn, rules);
  (void)co_await prepare.record(std::move(token));
}

QCoro::Task<> AgingTurbo(ReportContext& ctx, net::ReportRequest request, ListReport listReport) {
  const net::ConnRef conn = request.conn;
  dao::Database db = Require(ctx.openers.OpenFileInvoiceOnline(conn.slot()));
  const ReportSelection selection = ParseReportSelection(request.reportSelection);
  const bool list = selection.form == SelectionForm::SummaryAllSalesman ||
                    selection.form == SelectionForm::SummaryAllGeoGraphy;

  const AgingBounds bounds = co_await SendARReportHeaderAging(ctx, conn, db);
  co_await SendPrepare(conn,
                       selection.form == SelectionForm::SummaryAllSalesman ? kPrepareAllSalesman : kPrepare);

  if (list) {
    conn.as<net::ReportSlotState>().ListCodes = selection.listCodes;
    const ListMode mode =
        selection.form == SelectionForm::SummaryAllSalesman ? ListMode::Salesman : ListMode::SubRoute;
    co_await listReport(ctx, conn, db, bounds, mode, request.groupProductFilter, request.outletTypeFilter);
    co_return;
  }

  // Reads only: the next message is built while the client reads the last.
  net::TurboBatch batch(conn, kInProgress, net::TurboBatch::Collect::OneAhead,
                        net::TurboBatch::Pace::BuildAhead);
  const QString site = ctx.siteSuffix();
  // An unknown selection selects nothing: the end message alone follows.
  if (auto query = OutletSelection(site, selection, request.groupProductFilter, request.outletTypeFilter)) {
    // The amounts come from the card: the snapshot holds only the codes the records carry.
    query->select({QStringLiteral("OutletCode"), QStringLiteral("GroupProductCode"),
                   QStringLiteral("SalesmanCode"), QStringLiteral("SubRouteCode")});
    auto opened = db.openRecordset(*query, dao::RecordsetType::Snapshot);
    if (!opened.ok() && opened.error().code != dao::ErrorCode::NoSuchTable)
      throw ReportFailed(opened.error());
    dao::Recordset rows = opened.ok() ? *opened : dao::Recordset();
    const bool lookup = request.lookupOption != 0;
    const QString groupText = LookupGroupText(request.groupProductFilter);
    // Every outlet: the card rows are read in one walk beside the outlets; a narrower selection asks per
    // outlet.
    std::optional<CardWalk> walk;
    if (selection.form == SelectionForm::All) walk.emplace(AgingCardWalk(db, site));
    const int outletColumn = rows.fieldIndex(QStringLiteral("OutletCode"));
    const int groupColumn = rows.fieldIndex(QStringLiteral("GroupProductCode"));
    const int salesmanColumn = rows.fieldIndex(QStringLiteral("SalesmanCode"));
    const int subRouteColumn = rows.fieldIndex(QStringLiteral("SubRouteCode"));
    CustomerBlockCache blocks;
    // One record and its wire text, remade for every outlet in the same storage.
    QString record;
    record.reserve(kAgingRecordSize);
    QByteArray wire;
    while (rows.isOpen() && !rows.eof()) {
      const QString outlet = TextOf(rows, outletColumn);
      if (lookup)
        co_await FetchCustomer(conn, outlet, lookup, groupText, ctx.lookups);
      else
        SetCustomerWithoutLookup(conn);
      // Read in place after the wait, the row unmoved since. Each summary row ages its own product
      // group's invoices.
      QString groupScratch;
      QString salesmanScratch;
      QString subRouteScratch;
      const QStringView group = TextViewOf(rows, groupColumn, groupScratch);
      const AgingBuckets buckets =
          Require(walk ? AgeOutletGroup(*walk, db, site, outlet, group, bounds, ctx.workingDate,
                                        SalesRule::PositiveSalesOnly)
                       : AgeOutletGroup(db, site, outlet, group, bounds, ctx.workingDate,
                                        SalesRule::PositiveSalesOnly));
      const auto& fields = conn.as<net::ReportSlotState>().CustomerFields;
      record.resize(0);
      AppendAgingFigures(record, outlet, buckets);
      blocks.append(record, fields, TextViewOf(rows, salesmanColumn, salesmanScratch),
                    TextViewOf(rows, subRouteColumn, subRouteScratch));
      text::WriteWire(record, wire);
      // The client asked to stop: no end message.
      if (!co_await batch.add(wire)) co_return;
      if (!rows.moveNext()) break;
    }
    rows.close();
  }
  co_await batch.end(kEnd);
}

}  // namespace

QCoro::Task<> SendARReportAgingTurbo(ReportContext& ctx, net::ReportRequest request) {
  return AgingTurbo(ctx, std::move(request), &SendARAgingAllSalesmanTurbo);
}

QCoro::Task<> SendARReportAgingTurboNew(ReportContext& ctx, net::ReportRequest request) {
  return AgingTurbo(ctx, std::move(request), &SendARAgingAllSalesmanTurboNew);
}

}  // namespace si::reports
