#include "ar/settled_invoice_removal.h"
#include "net/connection.h"
#include "net/report_stream.h"
#include "net/slot_state.h"
#include "reports/aging_bounds.h"
#include "reports/ar_reports.h"
#include "reports/detail_reports.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/money.h"

namespace si::reports {

namespace {

const QString kRecord = QStringLiteral("@@SendingARReportDetail@@");
const QByteArray kEnd = QByteArrayLiteral("@@EOF-ARReportDetail@@");

// Each record acknowledged on the detail state under the watchdog.
net::StreamRules DetailRules(const net::ConnRef& conn, net::StreamRules::Delivered delivered) {
  net::StreamRules rules;
  rules.field = net::AckField::Report;
  rules.delivered = delivered;
  rules.keyPos = kRecord.size() + 711;  // the invoice number's place (the reference's in the pending pass)
  rules.countInStreamRecordCount = true;
  rules.period = rules.firstPeriod = conn.connection().env().timings.replyPeriod;
  return rules;
}

// A stream starts from its own acknowledgement state: what an earlier report or client left (a close's
// 5 among them) never decides this one's end message.
void ResetDetailAck(const net::ConnRef& conn) {
  conn.state().AckStateReport = 0;
  conn.state().AckText.clear();
}

// The open invoice rows of a customer, of one product group when groupGiven.
dao::Query CustomerInvoices(const QString& table, const QString& customer, const QString& group, bool invoicesOnly) {
  dao::Query query(table);
  if (!group.isEmpty() && invoicesOnly) {
    query.where("CustomerCode = ? And GroupProduct = ? And (TypeOfTRN = 9 Or TypeOfTRN = 16)",
                {KeyValue(customer), KeyValue(group)});
  } else if (invoicesOnly) {
    query.where("CustomerCode = ? And (TypeOfTRN = 9 Or TypeOfTRN = 16)", {KeyValue(customer)});
  } else if (!group.isEmpty()) {
    query.where("CustomerCode = ? And GroupProduct = ?", {KeyValue(customer), KeyValue(group)});
  } else {
    query.where("CustomerCode = ?", {KeyValue(customer)});
  }
  query.orderBy("DateTRN, NumberTRN");
  return query;
}

}  // namespace

QCoro::Task<> SendARReportDetailAll(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  ResetDetailAck(conn);
  dao::Database db = Require(ctx.openers.OpenFileInvoiceOnline(conn.slot()));
  (void)co_await SendARReportHeaderAging(ctx, conn, db);

  const QString site = ctx.siteSuffix();
  const ReportSelection selection = ParseOutletSelection(request.reportSelection);
  net::ReportStream stream(conn, DetailRules(conn, net::StreamRules::Delivered::NoAckNumber));
  if (const auto query =
          OutletSelection(site, selection, request.groupProductFilter, QString(), CombineAll::AsGroupCode)) {
    auto opened = db.openRecordset(*query, dao::RecordsetType::Snapshot);
    dao::Recordset outlets = opened.ok() ? *opened : dao::Recordset();
    const QString groupText = LookupGroupText(request.groupProductFilter);
    while (outlets.isOpen() && !outlets.eof()) {
      const QString outlet = TextOf(outlets, QStringLiteral("OutletCode"));
      co_await FetchCustomer(conn, outlet, true, groupText, ctx.lookups);
      const auto& fields = conn.as<net::ReportSlotState>().CustomerFields;
      // An outlet the call-cycle server does not know is headed "N/A" but still read under its own code.
      const QString head =
          OutletHead(fields[kCustomerCode], CustomerBlock(fields, fields[kCustomer1081], fields[kCustomer1061]));
      // Each summary row lists its own group's invoices, so no invoice comes twice.
      auto cards = db.openRecordset(
          CustomerInvoices(ARCardTable(site), outlet, TextOf(outlets, QStringLiteral("GroupProductCode")), true),
          dao::RecordsetType::Snapshot);
      if (cards.ok()) {
        while (!cards->eof()) {
          const QString record = kRecord + head + InvoiceFields(*cards, TypePlace::Wide);
          if (!co_await stream.record(text::ToWire(record)) || !cards->moveNext()) {
            // Stopped by the client, or the walk broke off: no end message.
            conn.connection().closePairedLink();
            co_return;
          }
        }
        cards->close();
      }
      if (!outlets.moveNext()) break;
    }
    if (outlets.isOpen()) outlets.close();
  }
  co_await stream.end(kEnd);
}

QCoro::Task<> SendARReportDetailCustomer(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  ResetDetailAck(conn);
  const QString rest = text::Mid(request.receiveBuffer, 49);
  conn.state().ReceiveBuffer = text::ToWire(rest);
  // "dcp" after the code: no aging bounds, no customer data, every group.
  const bool bare = rest.toLower().contains(QLatin1String("dcp"));
  dao::Database db = Require(ctx.openers.OpenFileInvoiceOnline(conn.slot()));
  if (!bare) (void)co_await SendARReportHeaderAging(ctx, conn, db);

  const QString customer = request.detailCustomerCode;
  const QString filter = request.groupProductFilter;
  QString head(690, QLatin1Char(' '));
  if (!bare) {
    co_await FetchCustomer(conn, customer, true, LookupGroupText(filter), ctx.lookups);
    const auto& fields = conn.as<net::ReportSlotState>().CustomerFields;
    head = OutletHead(fields[kCustomerCode], CustomerBlock(fields, fields[kCustomer1081], fields[kCustomer1061]));
  }

  const QString site = ctx.siteSuffix();
  ar::SettledCleanup cleanup{ctx.openers, ctx.workingDate, site};
  net::ReportStream stream(conn, DetailRules(conn, net::StreamRules::Delivered::KeyIsAckText));
  const QString group = GroupGiven(filter) ? text::Trim(filter) : QString();

  // The card pass: settled invoices are cleared away instead of sent.
  auto cards = db.openRecordset(CustomerInvoices(ARCardTable(site), customer, group, true),
                                dao::RecordsetType::Snapshot);
  if (cards.ok()) {
    while (!cards->eof()) {
      if (NumberOf(*cards, QStringLiteral("SalesAmount")) > 0) {
        if (text::MoneyAtMost(OpenBalanceOf(*cards), 0)) {
          // Under the invoice's own group, whatever the filter: a report over every group clears it too.
          (void)Require(ar::RemoveSettledInvoiceFromARSummary(
              cleanup, db, text::Trim(TextOf(*cards, QStringLiteral("CustomerCode"))),
              text::Trim(TextOf(*cards, QStringLiteral("GroupProduct"))),
              static_cast<float>(NumberOf(*cards, QStringLiteral("ServerConfirmNumber"))),
              text::Trim(TextOf(*cards, QStringLiteral("NumberTRN")))));
        } else {
          const QString record = kRecord + head + InvoiceFields(*cards, TypePlace::Wide) + CustomerDetailTail(*cards);
          if (!co_await stream.record(text::ToWire(record))) {
            conn.connection().closePairedLink();
            co_return;
          }
        }
      }
      if (!cards->moveNext()) {
        conn.connection().closePairedLink();
        co_return;
      }
    }
    cards->close();

    // The pending pass: every pending row, reference and invoice number swapped.
    const QString pendingTable = QStringLiteral("PendingDetailARCard") + site;
    auto pending = db.openRecordset(CustomerInvoices(pendingTable, customer, group, false),
                                    dao::RecordsetType::Snapshot);
    if (pending.ok()) {
      while (!pending->eof()) {
        const QString record =
            kRecord + head + InvoiceFields(*pending, TypePlace::Wide, true) + CustomerDetailTail(*pending);
        if (!co_await stream.record(text::ToWire(record)) || !pending->moveNext()) {
          conn.connection().closePairedLink();
          co_return;
        }
      }
      pending->close();
    }
  }
  co_await stream.end(kEnd);
}

}  // namespace si::reports
