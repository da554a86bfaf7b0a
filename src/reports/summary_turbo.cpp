/*
 * Builds the Turbo summary. Each selected summary row with sales becomes a 730-character record:
 * the row's figures, the customer part and the outlet's two open-giro figures, added to a
 * TurboBatch that sends acknowledged messages. The list forms go to SendARSummaryAllSalesmanTurbo
 * once their codes are stored in the slot. SummaryColumns finds the column places once per query,
 * and one record and one wire buffer are reused for every row. The giros come from a single
 * OpenGiroWalk when every outlet is selected, and from a query per outlet otherwise.
 */
#include "net/slot_state.h"
#include "net/turbo_batch.h"
#include "reports/ar_reports.h"
#include "reports/summary_reports.h"
#include "text/cp1252.h"
#include "text/money.h"

namespace si::reports {

namespace {

const QByteArray kInProgress = QByteArrayLiteral("@@ARReportSummaryTurbo-InProgress@@");
const QByteArray kEnd = QByteArrayLiteral("@@EOF-ARReportSummaryTurbo@@");

}  // namespace

// A failed lookup leaves whatever fieldIndex returns; each later read uses these positions, not
// the names.
SummaryColumns::SummaryColumns(const dao::Recordset& rows)
    : outlet(rows.fieldIndex(QStringLiteral("OutletCode"))),
      group(rows.fieldIndex(QStringLiteral("GroupProductCode"))),
      salesman(rows.fieldIndex(QStringLiteral("SalesmanCode"))),
      subRoute(rows.fieldIndex(QStringLiteral("SubRouteCode"))),
      invoices(rows.fieldIndex(QStringLiteral("NumberOfInvoice"))),
      sales(rows.fieldIndex(QStringLiteral("SalesAmount"))),
      payment(rows.fieldIndex(QStringLiteral("PaymentAmount"))),
      creditNote(rows.fieldIndex(QStringLiteral("CreditNoteAmount"))),
      debetNote(rows.fieldIndex(QStringLiteral("DebetNoteAmount"))),
      tax(rows.fieldIndex(QStringLiteral("TaxAmount"))) {}

QString SummaryRecord(const dao::Recordset& row, const QString& subRoute, const QString& customerBlock) {
  // Finds the columns again for this single row; the loops use the other overload, with columns
  // found once.
  return SummaryRecord(row, SummaryColumns(row), subRoute, customerBlock);
}

QString SummaryRecord(const dao::Recordset& row, const SummaryColumns& columns, QStringView subRoute,
                      const QString& customerBlock) {
  QString record;
  record.reserve(kTurboSummaryRecordSize);
  AppendSummaryFigures(record, row, columns, subRoute);
  record += customerBlock;
  return record;
}

void AppendSummaryFigures(QString& record, const dao::Recordset& row, const SummaryColumns& columns,
                          QStringView subRoute) {
  QString scratch;
  // Eight fields make 160 characters: outlet code, sub-route, invoice count and the five money
  // sums.
  FieldWriter figures(record, 8 * kFieldWidth);
  figures.text(TextViewOf(row, columns.outlet, scratch));
  figures.text(subRoute);
  figures.number(NumberOf(row, columns.invoices));
  // Running sums of money: a residue a row may still hold from an older version goes out as the cent.
  for (const int column :
       {columns.sales, columns.payment, columns.creditNote, columns.debetNote, columns.tax})
    figures.number(text::Cents(NumberOf(row, column)));
}

QCoro::Task<> SendARReportSummaryTurbo(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  dao::Database db = Require(ctx.openers.OpenFileInvoiceOnline(conn.slot()));
  const ReportSelection selection = ParseReportSelection(request.reportSelection);
  if (selection.form == SelectionForm::SummaryAllSalesman ||
      selection.form == SelectionForm::SummaryAllGeoGraphy) {
    // Stored first because the list function reads its codes from the slot, not from the
    // selection.
    conn.as<net::ReportSlotState>().ListCodes = selection.listCodes;
    const ListMode mode =
        selection.form == SelectionForm::SummaryAllSalesman ? ListMode::Salesman : ListMode::SubRoute;
    co_await SendARSummaryAllSalesmanTurbo(ctx, conn, db, mode, request.groupProductFilter,
                                           request.outletTypeFilter);
    co_return;
  }

  // Reads only: the next message is built while the client reads the last.
  net::TurboBatch batch(conn, kInProgress, net::TurboBatch::Collect::OneAhead,
                        net::TurboBatch::Pace::BuildAhead);
  const QString site = ctx.siteSuffix();
  const auto query = OutletSelection(site, selection, request.groupProductFilter, request.outletTypeFilter);
  if (query) {
    auto opened = db.openRecordset(*query, dao::RecordsetType::Snapshot);
    if (!opened.ok() && opened.error().code != dao::ErrorCode::NoSuchTable)
      throw ReportFailed(opened.error());
    // A summary that was never written has no outlets to report.
    dao::Recordset rows = opened.ok() ? *opened : dao::Recordset();
    // Any nonzero option turns the customer look-up on.
    const bool lookup = request.lookupOption != 0;
    const QString groupText = LookupGroupText(request.groupProductFilter);
    // Every outlet: the giros are read in one walk beside the outlets; a narrower selection asks per outlet.
    std::optional<OpenGiroWalk> walk;
    if (selection.form == SelectionForm::All) walk.emplace(db, site);
    const SummaryColumns columns(rows);
    CustomerBlockCache blocks;
    // One record and its wire text, remade for every outlet in the same storage.
    QString record;
    record.reserve(kTurboSummaryRecordSize);
    QByteArray wire;
    while (rows.isOpen() && !rows.eof()) {
      if (NumberOf(rows, columns.sales) != 0) {
        const QString outlet = TextOf(rows, columns.outlet);
        QString groupScratch;
        const OpenGiros giros =
            Require(walk ? walk->giros(outlet, TextViewOf(rows, columns.group, groupScratch))
                         : CountOpenGiros(db, site, outlet, TextOf(rows, columns.group)));
        auto& slot = conn.as<net::ReportSlotState>();
        // Set before the customer fetch, so the slot holds this outlet's giros during it.
        slot.OpenGiroCount = giros.count;
        slot.OpenGiroAmount = giros.amount;
        if (lookup)
          co_await FetchCustomer(conn, outlet, lookup, groupText, ctx.lookups);
        else
          SetCustomerWithoutLookup(conn);
        const auto& fields = conn.as<net::ReportSlotState>().CustomerFields;
        // Read in place after the wait, the row unmoved since.
        QString subRouteScratch;
        QString salesmanScratch;
        const QStringView subRoute = TextViewOf(rows, columns.subRoute, subRouteScratch);
        // resize(0) keeps the reserved capacity, so no row allocates a new record.
        record.resize(0);
        AppendSummaryFigures(record, rows, columns, subRoute);
        // The customer part goes after the 160 figure characters and before the two giro figures.
        blocks.append(record, fields, TextViewOf(rows, columns.salesman, salesmanScratch), subRoute);
        AppendNumberField(record, giros.count);
        AppendNumberField(record, giros.amount);
        // Refills wire from record in the same storage.
        text::WriteWire(record, wire);
        // The client asked to stop: no end message.
        if (!co_await batch.add(wire)) co_return;
      }
      if (!rows.moveNext()) break;
    }
    rows.close();
  }
  // Also reached when the selection gives no statement: the batch then carries the end token
  // alone.
  co_await batch.end(kEnd);
}

}  // namespace si::reports
