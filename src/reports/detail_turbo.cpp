/*
 * Sends the Turbo AR detail reports and keeps the AR summary in step with the card while doing so.
 * The all-customers report walks the selected summary rows through an updatable recordset and
 * fetches each outlet's customer data. It batches one record per invoice row of the summary row's
 * outlet and group through TurboBatch, then calls RepairSummaryRow on that same row so its count
 * and sums match the card. The one-customer report gathers every invoice row with sales into a
 * single message. OutletGroupInvoices is the query that both the repair and the all-customers
 * report read, so the rows counted are the rows sent.
 */
#include "dao/transaction.h"
#include "net/connection.h"
#include "net/report_stream.h"
#include "net/slot_state.h"
#include "net/turbo_batch.h"
#include "reports/aging_bounds.h"
#include "reports/ar_reports.h"
#include "reports/detail_reports.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/money.h"

namespace si::reports {

namespace {

const QByteArray kInProgress = QByteArrayLiteral("@@ARAgingDetailInvoice-InProgress@@");
const QByteArray kEnd = QByteArrayLiteral("@@EOF-ARReportDetailTurbo@@");

// Order matters: index k names the same column in the select list, in the sums array and in the
// write-back loop.
const char* const kAmounts[] = {"SalesAmount", "PaymentAmount", "CreditNoteAmount", "DebetNoteAmount",
                                "TaxAmount"};

// The invoice rows (types 9 and 16) of one outlet in one product group, in DateTRN, NumberTRN order.
dao::Query OutletGroupInvoices(const QString& site, const QString& outlet, const QString& group) {
  dao::Query query(ARCardTable(site));
  query.where("CustomerCode = ? And GroupProduct = ? And (TypeOfTRN = 9 Or TypeOfTRN = 16)",
              {KeyValue(outlet), KeyValue(group)});
  query.orderBy("DateTRN, NumberTRN");
  return query;
}

}  // namespace

dao::Result<SummaryRepair> RepairSummaryRow(dao::Database& db, const QString& siteSuffix,
                                            dao::Recordset& summaryRow) {
  const QString outlet = TextOf(summaryRow, QStringLiteral("OutletCode"));
  const QString group = TextOf(summaryRow, QStringLiteral("GroupProductCode"));
  // Each error return below leaves before commit; only a complete read and write reaches the
  // commit at the end.
  auto transaction = db.beginTransaction();
  if (!transaction.ok()) return transaction.error();
  dao::Query query = OutletGroupInvoices(siteSuffix, outlet, group);
  // Only the five amounts are read; the invoice count comes from the number of rows walked.
  query.select({QLatin1String(kAmounts[0]), QLatin1String(kAmounts[1]), QLatin1String(kAmounts[2]),
                QLatin1String(kAmounts[3]), QLatin1String(kAmounts[4])});
  auto cards = db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!cards.ok()) return cards.error();
  qint32 count = 0;
  // For example, invoice rows with SalesAmount 100 and 50.5 give count 2 and sums[0] 150.5. These
  // are written as NumberOfInvoice 2 and SalesAmount text::Cents(150.5).
  double sums[5] = {};
  while (!cards->eof()) {
    count += 1;
    for (int k = 0; k < 5; ++k) sums[k] += NumberOf(*cards, QLatin1String(kAmounts[k]));
    if (dao::Status moved = cards->moveNext(); !moved) return moved.error();
  }
  cards->close();
  // The row itself may have gone with a posting made while a batch waited.
  const auto gone = [](const dao::Status& s) { return !s && s.error().code == dao::ErrorCode::NoCurrentRecord; };
  SummaryRepair done = SummaryRepair::Deleted;
  if (count == 0) {
    const dao::Status deleted = summaryRow.deleteRow();
    // NoCurrentRecord from deleteRow or edit means the row has vanished, which is reported as Gone
    // and not as an error. Any other failure is returned.
    if (gone(deleted)) return SummaryRepair::Gone;
    if (!deleted) return deleted.error();
  } else {
    done = SummaryRepair::Rewritten;
    const dao::Status edited = summaryRow.edit();
    if (gone(edited)) return SummaryRepair::Gone;
    if (!edited) return edited.error();
    if (dao::Status s = summaryRow.setValue(QStringLiteral("NumberOfInvoice"), dao::Value::integer(count)); !s)
      return s.error();
    for (int k = 0; k < 5; ++k) {
      if (dao::Status s =
              summaryRow.setValue(QLatin1String(kAmounts[k]), dao::Value::dbl(text::Cents(sums[k])));
          !s)
        return s.error();
    }
    if (dao::Status s = summaryRow.update(); !s) return s.error();
  }
  if (dao::Status committed = transaction->commit(); !committed) return committed.error();
  return done;
}

QCoro::Task<> SendARReportDetailTurboAll(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  // RecordFirst and kInProgress go to TurboBatch, which gathers the records. batch.add can
  // suspend, and it returns false when the client stops.
  net::TurboBatch batch(conn, kInProgress, net::TurboBatch::Collect::RecordFirst);
  dao::Database db = Require(ctx.openers.OpenFileInvoiceOnline(conn.slot()));
  (void)co_await SendARReportHeaderAging(ctx, conn, db);

  const QString site = ctx.siteSuffix();
  const ReportSelection selection = ParseOutletSelection(request.reportSelection);
  const auto query = OutletSelection(site, selection, request.groupProductFilter, request.outletTypeFilter);
  if (query) {
    // Updatable: the report rewrites and deletes the rows it walks.
    auto opened = db.openRecordset(*query, dao::RecordsetType::Dynaset);
    dao::Recordset rows = opened.ok() ? *opened : dao::Recordset();
    const bool lookup = request.lookupOption != 0;
    const QString groupText = LookupGroupText(request.groupProductFilter);
    bool walking = rows.isOpen() && !rows.eof();
    while (walking) {
      const QString outlet = TextOf(rows, QStringLiteral("OutletCode"));
      const QString group = TextOf(rows, QStringLiteral("GroupProductCode"));
      co_await FetchCustomer(conn, outlet, lookup, groupText, ctx.lookups);
      const auto& fields = conn.as<net::ReportSlotState>().CustomerFields;
      // The head takes SalesmanCode and SubRouteCode from the summary row itself, where the
      // one-customer report takes them from the fetched customer fields.
      const QString head = OutletHead(outlet, CustomerBlock(fields, TextOf(rows, QStringLiteral("SalesmanCode")),
                                                            TextOf(rows, QStringLiteral("SubRouteCode"))));
      // Card rows that cannot be read leave the summary row as it is.
      auto cards = db.openRecordset(OutletGroupInvoices(site, outlet, group), dao::RecordsetType::Snapshot);
      if (cards.ok()) {
        bool stepped = true;
        while (!cards->eof()) {
          const QString record =
              head + InvoiceFields(*cards, TypePlace::WithGroup) + TurboGiroFields(*cards, ctx.workingDate, true);
          if (!co_await batch.add(text::ToWire(record))) {
            // The client asked to stop: no end message, this and later summary rows untouched.
            conn.connection().closePairedLink();
            co_return;
          }
          if (!cards->moveNext()) {
            stepped = false;
            break;
          }
        }
        cards->close();
        // A walk that broke off ends the report here, the current summary row untouched.
        if (!stepped) break;
        // Read again now: postings made while a batch waited count, and nothing waits before the write.
        Require(RepairSummaryRow(db, site, rows));
      }
      // A failed step or the end of the summary rows stops the walk; either way the end message
      // follows.
      walking = rows.moveNext().ok() && !rows.eof();
    }
    if (rows.isOpen()) rows.close();
  }
  // Reached after a full walk, a broken card walk or a selection that yields no query, but not
  // after a client stop.
  co_await batch.end(kEnd);
}

QCoro::Task<> SendARReportDetailTurboCustomer(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  dao::Database db = Require(ctx.openers.OpenFileInvoiceOnline(conn.slot()));
  (void)co_await SendARReportHeaderAging(ctx, conn, db);
  const QString customer = request.detailCustomerCode;
  co_await FetchCustomer(conn, customer, request.lookupOption != 0, LookupGroupText(request.groupProductFilter),
                         ctx.lookups);
  const auto& fields = conn.as<net::ReportSlotState>().CustomerFields;
  const QString head = OutletHead(customer, CustomerBlock(fields, fields[kCustomer1081], fields[kCustomer1061]));

  dao::Query query(ARCardTable(ctx.siteSuffix()));
  // A given group narrows the card to that GroupProduct; otherwise the invoice rows of every group
  // come.
  if (GroupGiven(request.groupProductFilter)) {
    query.where("CustomerCode = ? And GroupProduct = ? And (TypeOfTRN = 9 Or TypeOfTRN = 16)",
                {KeyValue(customer), KeyValue(request.groupProductFilter)});
  } else {
    query.where("CustomerCode = ? And (TypeOfTRN = 9 Or TypeOfTRN = 16)", {KeyValue(customer)});
  }
  query.orderBy("DateTRN, NumberTRN");

  // The message starts with the end text and the records are appended after it, so the end marker
  // and all the records go out in one send.
  QByteArray message = kEnd;
  // A card that cannot be read sends the message without records.
  if (auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot); rows.ok()) {
    while (!rows->eof()) {
      // Rows with zero SalesAmount are skipped, but a negative amount is still sent, unlike the >
      // 0 test of the acknowledged customer report.
      if (NumberOf(*rows, QStringLiteral("SalesAmount")) != 0)
        message += text::ToWire(head + InvoiceFields(*rows, TypePlace::Wide) +
                                TurboGiroFields(*rows, ctx.workingDate, false));
      // A failed step stops gathering; the rows collected so far are still sent.
      if (!rows->moveNext()) break;
    }
    rows->close();
  }
  // One message, sent again after each time-out, never while the last copy is still going out.
  co_await net::EndOfStream(conn, std::move(message), conn.connection().env().timings.replyPeriod, true);
}

}  // namespace si::reports
