#include "net/connection.h"
#include "net/report_stream.h"
#include "net/slot_state.h"
#include "reports/aging_reports.h"
#include "reports/ar_reports.h"
#include "text/cp1252.h"

namespace si::reports {

namespace {

const QByteArray kPrepare = QByteArrayLiteral("@@SendingARReportAgingPrepareForHeader@@");
const QString kRecord = QStringLiteral("@@SendingARReportAging@@");
const QByteArray kEnd = QByteArrayLiteral("@@EOF-ARReportAging@@");

// The client's answer to a record: where the walk goes next.
enum Answer { kNext = 1, kPrevious = 2, kFirst = 3, kLast = 4, kStop = 5, kTimedOut = 10 };

// Moves the rows by the answer; false when the walk ends. Any answer not named stays on the row, which is
// then aged and sent anew.
bool Navigate(dao::Recordset& rows, qint32 answer) {
  auto moved = [](const dao::Status& status) {
    if (!status) throw ReportFailed(status.error());
  };
  switch (answer) {
    case kNext:
    case kTimedOut:  // no answer in time: on to the next row, the record not sent again
      moved(rows.moveNext());
      return true;
    case kPrevious:
      moved(rows.movePrevious());
      // Before the first row there is nothing to show: the first row comes again.
      if (rows.bof()) moved(rows.moveFirst());
      return true;
    case kFirst:
      moved(rows.moveFirst());
      return true;
    case kLast:
      moved(rows.moveLast());
      return true;
    case kStop:
      return false;
    default:
      return true;
  }
}

}  // namespace

QCoro::Task<> SendARReportAging(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  dao::Database db = Require(ctx.openers.OpenFileInvoiceOnline(conn.slot()));
  ReportSelection selection = ParseReportSelection(request.argument);
  // The list forms belong to the Turbo aging; here they select nothing.
  if (selection.form == SelectionForm::SummaryAllSalesman ||
      selection.form == SelectionForm::SummaryAllGeoGraphy)
    selection.form = SelectionForm::Unknown;

  const AgingBounds bounds = co_await SendARReportHeaderAging(ctx, conn, db);

  net::StreamRules rules;
  rules.field = net::AckField::Report;
  rules.onTimeout = net::StreamRules::OnTimeout::Resend;
  rules.whileQueued = net::StreamRules::WhileQueued::WaitNoWatchdog;
  rules.period = rules.firstPeriod = conn.connection().env().timings.replyPeriod;
  net::ReportStream stream(conn, rules);
  // Any answer to the prepare message, a stop included, lets the report go on.
  (void)co_await stream.record(kPrepare);

  const QString site = ctx.siteSuffix();
  if (const auto query = OutletSelection(site, selection, QString(), QString())) {
    auto opened = db.openRecordset(*query, dao::RecordsetType::Snapshot);
    if (!opened.ok() && opened.error().code != dao::ErrorCode::NoSuchTable)
      throw ReportFailed(opened.error());
    dao::Recordset rows = opened.ok() ? *opened : dao::Recordset();
    while (rows.isOpen() && !rows.eof()) {
      const QString outlet = TextOf(rows, QStringLiteral("OutletCode"));
      // Each summary row ages its own product group's invoices, as the Turbo aging does.
      const AgingBuckets buckets =
          Require(AgeOutletGroup(db, site, outlet, TextOf(rows, QStringLiteral("GroupProductCode")), bounds,
                                 ctx.workingDate, SalesRule::PositiveSalesOnly));
      co_await FetchCustomer(conn, outlet, true, QString(), ctx.lookups);
      const auto& fields = conn.as<net::ReportSlotState>().CustomerFields;
      const QString block = CustomerBlock(fields, fields[kCustomer1081], fields[kCustomer1061]);
      const double answer =
          co_await stream.attempt(text::ToWire(kRecord + AgingRecord(outlet, buckets, block)));
      if (!Navigate(rows, static_cast<qint32>(answer))) break;
    }
    rows.close();
  }
  co_await stream.end(kEnd);
}

}  // namespace si::reports
