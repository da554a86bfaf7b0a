/*
 * Lists the report socket's rows and connects their operation names to the functions that serve
 * them. Each row gives its token, a comparison, a preparation kind, one or two operation names and
 * a final flag. The net::ReportDispatcher base matches commands against these rows. Most
 * operations are wrapped by ARReport, LogReport or IntegrityRow, which check at request time that
 * the needed part of the serving context is present and throw std::logic_error when it is not.
 * Rows without an operation name get nothing connected here.
 */
#include "dispatch/report_table.h"

#include <stdexcept>

#include "integrity/invoice_recalculation.h"
#include "integrity/summary_verification.h"
#include "invoice/new_cost_request.h"
#include "reports/aging_bounds.h"
#include "reports/aging_reports.h"
#include "reports/detail_reports.h"
#include "reports/invoice_line_log.h"
#include "reports/invoice_log.h"
#include "reports/log_queries.h"
#include "reports/outlet_queries.h"
#include "reports/performance_data.h"
#include "reports/sales_analysis.h"
#include "reports/summary_reports.h"

namespace si::dispatch {

namespace {

// Units of a bonus item from the inventory server's product master, its files opened once per request
// when they are not open; an item it does not know, or no inventory file, reads as unknown.
reports::BonusUnitLookup BonusUnitsOf(database::InventoryLink* inventory) {
  // With no inventory link, the lookup is empty.
  if (!inventory) return {};
  // The result of the open is ignored. Since BonusUnitsOf is called per request, a link that is
  // still closed gets a new attempt each time.
  if (!inventory->InventoryDbOpen()) (void)inventory->OpenInventoryServerDatabase(0);
  // The lambda keeps the raw pointer, so the inventory link must outlive the lookup.
  return [inventory](const QString& itemCode) -> std::optional<reports::BonusUnits> {
    const database::ItemUnits units = inventory->LookUpItemUnits(itemCode);
    // Only the Found::Item result counts; any other result is treated as unknown.
    if (units.found != database::ItemUnits::Found::Item) return std::nullopt;
    return reports::BonusUnits{units.SmallestUnit, units.ContainedSmallUnit, units.UnitInReport};
  };
}

using C = net::TokenCompare;
using P = net::ReportPrep;

using ARReportOperation = QCoro::Task<> (*)(reports::ReportContext&, net::ReportRequest);

// An AR report over the serving context's report values; without them the request takes the error path.
net::ReportOperation ARReport(ServingContext& context, ARReportOperation operation) {
  // context is captured by reference and checked on each call, so a table built before the reports
  // are wired serves them once they are.
  return [&context, operation](net::ReportRequest r) -> QCoro::Task<> {
    if (!context.reports) throw std::logic_error("the AR reports are not wired");
    return operation(*context.reports, std::move(r));
  };
}

using LogOperation = QCoro::Task<> (*)(reports::ReportContext&, QString, net::ReportRequest);

// A period-log query: its rows carry the confirmation numbers under this station's name.
net::ReportOperation LogReport(ServingContext& context, LogOperation operation) {
  return [&context, operation](net::ReportRequest r) -> QCoro::Task<> {
    if (!context.reports) throw std::logic_error("the AR reports are not wired");
    // computerName is read from context.invoice on each request, not fixed when the table is
    // built.
    return operation(*context.reports, context.invoice.computerName, std::move(r));
  };
}

using IntegrityOperation = QCoro::Task<> (*)(integrity::IntegrityContext&, net::ConnRef, QString);

// A row served by the AR recalculation and verification, given the row's argument.
net::ReportOperation IntegrityRow(ServingContext& context, IntegrityOperation operation) {
  return [&context, operation](net::ReportRequest r) -> QCoro::Task<> {
    if (!context.integrity) throw std::logic_error("the AR recalculation is not wired");
    // The operation gets only the request's connection and argument, not the whole request.
    return operation(*context.integrity, r.conn, r.argument);
  };
}

}  // namespace

const std::vector<net::ReportRow>& ReportRows() {
  // Built on first use and shared by every call. The final flag is true only on rows 6 and 21, the
  // two that save data. Row 3 is the only LowerPrefix row, and its token is written in lower case.
  // Rows 31 and 33 carry a second operation name, and both names are connected below.
  static const std::vector<net::ReportRow> rows = {
      {1, "@@CloseAndRefreshAllDatabasesNow@@", C::Prefix, P::CloseAndRefresh, nullptr, nullptr, false},
      {2, "@@FindARInServer@@", C::Prefix, P::Cut, "SendCreditPosition", nullptr, false},
      {3, "@@findperformancedata@@", C::LowerPrefix, P::Cut, "SendPerformanceSalesData", nullptr, false},
      {4, "@@FindDivisionCodeInAR@@", C::Prefix, P::RestTrimmed, "CheckDivisionCodeInAR", nullptr, false},
      {5, "@@GetPaymentCNCustomer@@", C::Prefix, P::Cut, "SendPaymentCNCustomer", nullptr, false},
      {6, "@@SendingNewCOGSForItem@@", C::Prefix, P::ItemCost, "SaveNewCOGSForItem", nullptr, true},
      {7, "@@GetARReportSummaryOutlet@@", C::Prefix, P::RestTrimmed, "SendARRecordSummaryOutlet", nullptr, false},
      {8, "@@GetSIDetailItemFromServerLogPeriod@@", C::Prefix, P::Cut, "SendSIDetailItemFromServerLog", nullptr,
       false},
      {9, "@@GetDetailsInvoiceFromServerLogPeriod@@", C::Prefix, P::Cut, "SendDetailsInvoiceLogFromServer",
       nullptr, false},
      {10, "@@VerifyARDetailsToSummaryOutlets@@", C::Prefix, P::CutFirst20, "VerifyARDetailsToSummaryOutlets",
       nullptr, false},
      {11, "@@RecalculateAR@@", C::Prefix, P::CutFirst20, "RecalculateAR", nullptr, false},
      {12, "@@GetARDirectFromServerLogPeriod@@", C::Prefix, P::Cut, "SendARDirectLogFromServer", nullptr, false},
      {13, "@@GetCNDirectFromServerLogPeriod@@", C::Prefix, P::Cut, "SendDirectCreditNoteLog", nullptr, false},
      {14, "@@GetARPaymentFromServerLogPeriod@@", C::Prefix, P::Cut, "SendARPaymentLogFromServer", nullptr,
       false},
      {15, "@@SAReportSendingAccepted@@", C::Prefix, P::AckSA, nullptr, nullptr, false},
      {16, "@@GetInvoiceFromServerLogPeriod@@", C::Prefix, P::Cut, "SendInvoiceLogFromServer", nullptr, false},
      {17, "@@ARReportSendingAccepted@@", C::Prefix, P::AckAR, nullptr, nullptr, false},
      {18, "@@GetSASalesData@@", C::Prefix, P::Cut, "SendSASalesData", nullptr, false},
      {19, "@@GetSASalesDataByProductItem@@", C::Prefix, P::Cut, "SendSASalesDataByProductItem", nullptr, false},
      {20, "@@ARMonitoring:@@", C::Prefix, P::CutRestTrimmed, "SendARMonitor", nullptr, false},
      {21, "@@SendingARAgingParameter@@", C::Prefix, P::Cut, "SaveARAgingParameter", nullptr, true},
      {22, "@@GetARAgingParameter@@", C::Prefix, P::HiddenSwitch, "SendARAgingParameter", nullptr, false},
      {23, "@@GetAll-ARReportAging@@", C::Prefix, P::RestTrimmed, "SendARReportAging", nullptr, false},
      {24, "@@GetAll-ARReportAgingTurboNew@@", C::Prefix, P::Turbo, "SendARReportAgingTurboNew", nullptr, false},
      {25, "@@GetAll-ARReportAgingTurbo@@", C::Prefix, P::Turbo, "SendARReportAgingTurbo", nullptr, false},
      {26, "@@ARReportAging-Accepted@@", C::Prefix, P::AckAging, nullptr, nullptr, false},
      {27, "@@ARReportSummary-Accepted@@", C::Prefix, P::AckSummary, nullptr, nullptr, false},
      {28, "@@GetAll-ARReportSummary@@", C::Prefix, P::RestTrimmed, "SendARReportSummary", nullptr, false},
      {29, "@@GetAll-ARReportSummaryTurbo@@", C::Prefix, P::TurboWithCopy, "SendARReportSummaryTurbo", nullptr,
       false},
      {30, "@@ARReportDetail-Accepted@@", C::Prefix, P::AckDetail, nullptr, nullptr, false},
      {31, "@@GetAll-ARReportDetails@@", C::Prefix, P::Detail, "SendARReportDetailAll",
       "SendARReportDetailCustomer", false},
      {32, "@@GetAll-ARReportDetailsPending@@", C::Prefix, P::Cut, "SendPendingARDetailReport", nullptr, false},
      {33, "@@GetAll-ARReportDetailsTurbo@@", C::Prefix, P::TurboDetail, "SendARReportDetailTurboAll",
       "SendARReportDetailTurboCustomer", false},
  };
  return rows;
}

// Rows, identity, listeners and process hooks all go to the base dispatcher, which does the
// matching.
ReportTable::ReportTable(ServingContext& context, net::ServiceIdentity& identity, net::ListenerSet& listeners,
                         net::ProcessHooks process)
    : net::ReportDispatcher(ReportRows(), identity, listeners, std::move(process)) {
  // The new cost of an item arrives on the report socket but belongs to the cost records.
  connectOperation(QStringLiteral("SaveNewCOGSForItem"), [&invoice = context.invoice](net::ReportRequest r) {
    // This operation uses context.invoice, not the reports, so it needs no reports check.
    return invoice::SaveNewCOGSForItem(invoice, std::move(r));
  });
  // The AR summary reports and the single answers about an outlet.
  connectOperation(QStringLiteral("SendCreditPosition"), ARReport(context, &reports::SendCreditPosition));
  // Row 4's argument arrives with the rest of the command trimmed.
  connectOperation(QStringLiteral("CheckDivisionCodeInAR"), ARReport(context, &reports::CheckDivisionCodeInAR));
  connectOperation(QStringLiteral("SendARRecordSummaryOutlet"),
                   ARReport(context, &reports::SendARRecordSummaryOutlet));
  // Row 20, whose command text is cut and its rest trimmed.
  connectOperation(QStringLiteral("SendARMonitor"), ARReport(context, &reports::SendARMonitor));
  connectOperation(QStringLiteral("SendARReportSummary"), ARReport(context, &reports::SendARReportSummary));
  connectOperation(QStringLiteral("SendARReportSummaryTurbo"),
                   ARReport(context, &reports::SendARReportSummaryTurbo));
  // The AR detail reports.
  connectOperation(QStringLiteral("SendARReportDetailTurboAll"),
                   ARReport(context, &reports::SendARReportDetailTurboAll));
  // Each of the two detail rows with two names connects both of them.
  connectOperation(QStringLiteral("SendARReportDetailTurboCustomer"),
                   ARReport(context, &reports::SendARReportDetailTurboCustomer));
  connectOperation(QStringLiteral("SendARReportDetailAll"), ARReport(context, &reports::SendARReportDetailAll));
  connectOperation(QStringLiteral("SendARReportDetailCustomer"),
                   ARReport(context, &reports::SendARReportDetailCustomer));
  connectOperation(QStringLiteral("SendPendingARDetailReport"),
                   ARReport(context, &reports::SendPendingARDetailReport));
  connectOperation(QStringLiteral("SendPaymentCNCustomer"), ARReport(context, &reports::SendPaymentCNCustomer));
  // The aging bounds and the aging reports.
  connectOperation(QStringLiteral("SaveARAgingParameter"),
                   ARReport(context, &reports::SaveARAgingParameter));
  // Row 22, prepared with the HiddenSwitch kind.
  connectOperation(QStringLiteral("SendARAgingParameter"),
                   ARReport(context, &reports::SendARAgingParameter));
  // Three aging reports, rows 23 to 25, each differing in preparation.
  connectOperation(QStringLiteral("SendARReportAging"), ARReport(context, &reports::SendARReportAging));
  connectOperation(QStringLiteral("SendARReportAgingTurboNew"),
                   ARReport(context, &reports::SendARReportAgingTurboNew));
  connectOperation(QStringLiteral("SendARReportAgingTurbo"),
                   ARReport(context, &reports::SendARReportAgingTurbo));
  // The sales statistics of a week or a year from the history file.
  connectOperation(QStringLiteral("SendSASalesData"), ARReport(context, &reports::SendSASalesData));
  connectOperation(QStringLiteral("SendSASalesDataByProductItem"),
                   ARReport(context, &reports::SendSASalesDataByProductItem));
  // The invoice log, served from the report context alone.
  connectOperation(QStringLiteral("SendInvoiceLogFromServer"),
                   ARReport(context, &reports::SendInvoiceLogFromServer));
  connectOperation(QStringLiteral("SendPerformanceSalesData"),
                   ARReport(context, &reports::SendPerformanceSalesData));
  // The invoice-line logs; the bonus units come from the inventory server's product master.
  connectOperation(QStringLiteral("SendSIDetailItemFromServerLog"),
                   ARReport(context, &reports::SendSIDetailItemFromServerLog));
  // Written out inline, because it passes a bonus-unit lookup besides the report context.
  connectOperation(QStringLiteral("SendDetailsInvoiceLogFromServer"),
                   [&context](net::ReportRequest r) -> QCoro::Task<> {
                     if (!context.reports) throw std::logic_error("the AR reports are not wired");
                     // BonusUnitsOf runs only after the reports check, once for each request.
                     return reports::SendDetailsInvoiceLogFromServer(*context.reports,
                                                                     BonusUnitsOf(context.inventory), std::move(r));
                   });
  // The payment, AR-direct and direct credit-note logs of a week.
  connectOperation(QStringLiteral("SendARPaymentLogFromServer"),
                   LogReport(context, &reports::SendARPaymentLogFromServer));
  // Like the other log reports, it receives the station's computer name through LogReport.
  connectOperation(QStringLiteral("SendARDirectLogFromServer"),
                   LogReport(context, &reports::SendARDirectLogFromServer));
  connectOperation(QStringLiteral("SendDirectCreditNoteLog"),
                   LogReport(context, &reports::SendDirectCreditNoteLog));
  // The period recalculation; the row's argument is the trimmed period code.
  connectOperation(QStringLiteral("RecalculateAR"), IntegrityRow(context, &integrity::RecalculateAR));
  // The AR summary checked against the customer master and the AR card; the argument is the group filter.
  connectOperation(QStringLiteral("VerifyARDetailsToSummaryOutlets"),
                   IntegrityRow(context, &integrity::VerifyARDetailsToSummaryOutlets));
}

}  // namespace si::dispatch
