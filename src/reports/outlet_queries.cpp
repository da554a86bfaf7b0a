/*
 * Answers single-message queries about one outlet or one product group from the online invoice
 * file of the connection's slot. OutletSummaryRows and ArchiveCount read the AR summary and the
 * AR-card archive, and treat a failed read as no rows. SendARRecordSummaryOutlet and
 * CheckDivisionCodeInAR send their reply and wait for an acknowledgement through SendAcknowledged.
 * SendCreditPosition sends with sendOnce and, for a known outlet, also stores its open-giro
 * figures in the slot state.
 */
#include "reports/outlet_queries.h"

#include "net/connection.h"
#include "net/send.h"
#include "net/slot_state.h"
#include "reports/ar_reports.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"

namespace si::reports {

namespace {

// The outlet's summary rows, or nullopt when the summary cannot be read (a missing table included).
std::optional<dao::Recordset> OutletSummaryRows(dao::Database& db, const QString& site,
                                                const QString& outlet) {
  // Every product group's row of the outlet is returned, not only one.
  dao::Query query(ARSummaryTable(site));
  query.where("OutletCode = ?", {KeyValue(outlet)});
  auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows.ok()) return std::nullopt;
  return *rows;
}

// The reply is sent under a ReplyPolicy built from the environment's reply period.
QCoro::Task<> SendAcknowledged(const net::ConnRef& conn, const QString& reply) {
  const auto period = conn.connection().env().timings.replyPeriod;
  co_await net::acknowledgedSend(conn, text::ToWire(reply), net::ReplyPolicy(conn, period));
}

// The number of the customer's rows in the archive of the current period's year; 0 when there is no
// current week, no history file or no archive table (nothing is created by this look).
qint64 ArchiveCount(ReportContext& ctx, int slot, const QString& customer) {
  // Opened for reading only; a failed open counts as 0 archived rows.
  auto history = ctx.openers.OpenFilePeriodLogReport(slot, database::HistoryAccess::Read);
  if (!history.ok()) return 0;
  dao::Query query(ARCardArchiveTable(ctx.siteSuffix(), history->archiveYear));
  query.where("CustomerCode = ?", {KeyValue(customer)}).orderBy("DateInv, NumberInv");
  auto rows = history->db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows.ok()) return 0;
  // A count that cannot be read also gives 0.
  const auto count = rows->recordCount();
  rows->close();
  return count.ok() ? *count : 0;
}

}  // namespace

QCoro::Task<> SendARRecordSummaryOutlet(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  dao::Database db = Require(ctx.openers.OpenFileInvoiceOnline(conn.slot()));
  const QString customer = request.argument;
  // The request names only the outlet: every product group's row adds to its balance.
  double balance = 0;
  if (auto rows = OutletSummaryRows(db, ctx.siteSuffix(), customer)) {
    while (!rows->eof()) {
      // Example: two group rows with open balances of 100 and -20 give 80.
      balance += OpenBalanceOf(*rows);
      if (!rows->moveNext()) break;
    }
    rows->close();
  }
  const qint64 archived = ArchiveCount(ctx, conn.slot(), customer);
  // Reply layout: token, balance as a money field, then the archive count as a single field.
  co_await SendAcknowledged(
      conn, QStringLiteral("@@ARRecordSummaryOutletIs@@") + MoneyField(balance) + SingleField(archived));
}

QCoro::Task<> CheckDivisionCodeInAR(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  dao::Database db = Require(ctx.openers.OpenFileInvoiceOnline(conn.slot()));
  dao::Query query(ARSummaryTable(ctx.siteSuffix()));
  // One row is enough to answer, so only the first is asked for.
  query.where("GroupProductCode = ?", {KeyValue(request.argument)}).firstRow();
  bool found = false;
  if (auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot); rows.ok()) {
    found = !rows->eof();
    rows->close();
  }
  co_await SendAcknowledged(
      conn, found ? QStringLiteral("@@DivisionCodeFound@@") : QStringLiteral("@@DivisionCodeIsNotFound@@"));
}

QCoro::Task<> SendCreditPosition(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  dao::Database db = Require(ctx.openers.OpenFileInvoiceOnline(conn.slot()));
  const QString site = ctx.siteSuffix();
  // The outlet is the trimmed characters 1 to 20 of the request.
  const QString outlet = text::Trim(text::Mid(request.receiveBuffer, 1, 20));

  // Overdue: open invoices past their credit term on the WorkingDate, tax left out.
  double overdue = 0;
  dao::Query late(ARCardTable(site));
  // Example: an invoice dated 40 days before the working date with a credit term of 30 counts,
  // since 40 > 30; with a term of 40 it does not.
  late.where(
      "DateDiff('d', DateTRN, ?) > CreditTerm And SalesAmount > 0 And (TypeOfTRN = 9 OR TypeOfTRN = 16) And "
      "CustomerCode = ?",
      {dao::Value::date(ctx.workingDate), KeyValue(outlet)});
  auto lateRows = db.openRecordset(late, dao::RecordsetType::Snapshot);
  // A missing AR-card table leaves the overdue amount at 0; any other open failure is thrown as
  // ReportFailed.
  if (!lateRows.ok() && lateRows.error().code != dao::ErrorCode::NoSuchTable)
    throw ReportFailed(lateRows.error());
  if (lateRows.ok()) {
    while (!lateRows->eof()) {
      // Unlike OpenBalanceOf, TaxAmount is not added here.
      overdue += NumberOf(*lateRows, QStringLiteral("SalesAmount")) -
                 NumberOf(*lateRows, QStringLiteral("PaymentAmount")) -
                 NumberOf(*lateRows, QStringLiteral("CreditNoteAmount")) +
                 NumberOf(*lateRows, QStringLiteral("DebetNoteAmount"));
      if (!lateRows->moveNext()) break;
    }
    lateRows->close();
  }

  // The request names only the outlet: sales and invoice count sum every product group's row.
  bool found = false;
  double sales = 0;
  double invoices = 0;
  if (auto rows = OutletSummaryRows(db, site, outlet)) {
    found = !rows->eof();
    while (!rows->eof()) {
      sales += NumberOf(*rows, QStringLiteral("SalesAmount"));
      invoices += NumberOf(*rows, QStringLiteral("NumberOfInvoice"));
      if (!rows->moveNext()) break;
    }
    rows->close();
  }
  // With no summary row, giros are not counted and the slot state is left unchanged.
  QString reply = QStringLiteral("@@ARNotFound@@");
  if (found) {
    // Giros are counted over every group of the outlet and kept in the slot for later use.
    const OpenGiros giros = Require(CountOpenGiros(db, site, outlet, std::nullopt));
    auto& slot = conn.as<net::ReportSlotState>();
    slot.OpenGiroCount = giros.count;
    slot.OpenGiroAmount = giros.amount;
    reply = QStringLiteral("@@ARFound@@") + MoneyField(sales) + NumberField(invoices) +
            NumberField(giros.count) + MoneyField(giros.amount) + MoneyField(overdue);
  }
  co_await net::sendOnce(conn, text::ToWire(reply));
}

}  // namespace si::reports
