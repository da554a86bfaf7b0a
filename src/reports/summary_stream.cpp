/*
 * Answers "@@GetAll-ARReportSummary@@". It selects the summary rows of the slot's invoice database
 * for the parsed selection, with no group or outlet-type filter. For each row with sales, it
 * fetches the outlet's customer data and builds the summary record from the row and that data.
 * Each record goes out as one message, acknowledged by count.
 */
#include "net/connection.h"
#include "net/report_stream.h"
#include "net/slot_state.h"
#include "reports/ar_reports.h"
#include "reports/summary_reports.h"
#include "text/cp1252.h"

namespace si::reports {

namespace {

const QString kRecord = QStringLiteral("@@SendingARReportSummary@@");
const QByteArray kEnd = QByteArrayLiteral("@@EOF-ARReportSummary@@");

}  // namespace

QCoro::Task<> SendARReportSummary(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  dao::Database db = Require(ctx.openers.OpenFileInvoiceOnline(conn.slot()));
  ReportSelection selection = ParseReportSelection(request.argument);
  // The list forms belong to the Turbo summary; here they select nothing.
  if (selection.form == SelectionForm::SummaryAllSalesman ||
      selection.form == SelectionForm::SummaryAllGeoGraphy)
    selection.form = SelectionForm::Unknown;

  const auto period = conn.connection().env().timings.replyPeriod;
  net::StreamRules rules;
  rules.field = net::AckField::Report;
  rules.delivered = net::StreamRules::Delivered::CountIsAckNumber;
  rules.period = rules.firstPeriod = period;
  net::ReportStream stream(conn, rules);

  const QString site = ctx.siteSuffix();
  // A selection that gives no statement sends only the end token.
  if (const auto query = OutletSelection(site, selection, QString(), QString())) {
    auto opened = db.openRecordset(*query, dao::RecordsetType::Snapshot);
    if (!opened.ok() && opened.error().code != dao::ErrorCode::NoSuchTable)
      throw ReportFailed(opened.error());
    // A missing summary table reads as no rows.
    dao::Recordset rows = opened.ok() ? *opened : dao::Recordset();
    while (rows.isOpen() && !rows.eof()) {
      // Rows with zero sales are skipped and never sent.
      if (NumberOf(rows, QStringLiteral("SalesAmount")) != 0) {
        // FetchCustomer leaves the customer's fields in the slot state, and the next lines read
        // them there, so the record can only be built after this wait.
        co_await FetchCustomer(conn, TextOf(rows, QStringLiteral("OutletCode")), true, QString(),
                               ctx.lookups);
        const auto& fields = conn.as<net::ReportSlotState>().CustomerFields;
        const QString block = CustomerBlock(fields, fields[kCustomer1081], fields[kCustomer1061]);
        const QString record = SummaryRecord(rows, fields[kCustomer1061], block);
        if (!co_await stream.record(text::ToWire(kRecord + record))) {
          // The client asked to stop: no end message.
          conn.connection().closePairedLink();
          co_return;
        }
      }
      if (!rows.moveNext()) break;
    }
    rows.close();
  }
  co_await stream.end(kEnd);
}

}  // namespace si::reports
