#include "net/slot_state.h"
#include "net/turbo_batch.h"
#include "reports/ar_reports.h"
#include "reports/summary_reports.h"
#include "text/cp1252.h"

namespace si::reports {

namespace {

const QByteArray kInProgress = QByteArrayLiteral("@@ARReportSummaryTurbo-InProgress@@");
const QByteArray kEnd = QByteArrayLiteral("@@EOF-ARReportSummaryTurbo@@");

}  // namespace

QString SummaryRecord(const dao::Recordset& row, const QString& subRoute, const QString& customerBlock) {
  QString record;
  record.reserve(730);  // the Turbo record adds its giro figures
  AppendTextField(record, TextOf(row, QStringLiteral("OutletCode")));
  AppendTextField(record, subRoute);
  AppendNumberField(record, NumberOf(row, QStringLiteral("NumberOfInvoice")));
  AppendNumberField(record, NumberOf(row, QStringLiteral("SalesAmount")));
  AppendNumberField(record, NumberOf(row, QStringLiteral("PaymentAmount")));
  AppendNumberField(record, NumberOf(row, QStringLiteral("CreditNoteAmount")));
  AppendNumberField(record, NumberOf(row, QStringLiteral("DebetNoteAmount")));
  AppendNumberField(record, NumberOf(row, QStringLiteral("TaxAmount")));
  record += customerBlock;
  return record;
}

QCoro::Task<> SendARReportSummaryTurbo(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  dao::Database db = Require(ctx.openers.OpenFileInvoiceOnline(conn.slot()));
  const ReportSelection selection = ParseReportSelection(request.reportSelection);
  if (selection.form == SelectionForm::SummaryAllSalesman ||
      selection.form == SelectionForm::SummaryAllGeoGraphy) {
    conn.as<net::ReportSlotState>().ListCodes = selection.listCodes;
    const ListMode mode =
        selection.form == SelectionForm::SummaryAllSalesman ? ListMode::Salesman : ListMode::SubRoute;
    co_await SendARSummaryAllSalesmanTurbo(ctx, conn, db, mode, request.groupProductFilter,
                                           request.outletTypeFilter);
    co_return;
  }

  net::TurboBatch batch(conn, kInProgress);
  const QString site = ctx.siteSuffix();
  const auto query = OutletSelection(site, selection, request.groupProductFilter, request.outletTypeFilter);
  if (query) {
    auto opened = db.openRecordset(*query, dao::RecordsetType::Snapshot);
    if (!opened.ok() && opened.error().code != dao::ErrorCode::NoSuchTable)
      throw ReportFailed(opened.error());
    // A summary that was never written has no outlets to report.
    dao::Recordset rows = opened.ok() ? *opened : dao::Recordset();
    const bool lookup = request.lookupOption != 0;
    const QString groupText = LookupGroupText(request.groupProductFilter);
    // Every outlet: the giros are read in one walk beside the outlets; a narrower selection asks per outlet.
    std::optional<OpenGiroWalk> walk;
    if (selection.form == SelectionForm::All) walk.emplace(db, site);
    while (rows.isOpen() && !rows.eof()) {
      if (NumberOf(rows, QStringLiteral("SalesAmount")) != 0) {
        const QString outlet = TextOf(rows, QStringLiteral("OutletCode"));
        const QString group = TextOf(rows, QStringLiteral("GroupProductCode"));
        const OpenGiros giros =
            Require(walk ? walk->giros(outlet, group) : CountOpenGiros(db, site, outlet, group));
        auto& slot = conn.as<net::ReportSlotState>();
        slot.OpenGiroCount = giros.count;
        slot.OpenGiroAmount = giros.amount;
        co_await FetchCustomer(conn, outlet, lookup, groupText, ctx.lookups);
        const auto& fields = conn.as<net::ReportSlotState>().CustomerFields;
        const QString block = CustomerBlock(fields, TextOf(rows, QStringLiteral("SalesmanCode")),
                                            TextOf(rows, QStringLiteral("SubRouteCode")));
        QString record = SummaryRecord(rows, TextOf(rows, QStringLiteral("SubRouteCode")), block);
        AppendNumberField(record, giros.count);
        AppendNumberField(record, giros.amount);
        // The client asked to stop: no end message.
        if (!co_await batch.add(text::ToWire(record))) co_return;
      }
      if (!rows.moveNext()) break;
    }
    rows.close();
  }
  co_await batch.end(kEnd);
}

}  // namespace si::reports
