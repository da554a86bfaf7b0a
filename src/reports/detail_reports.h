#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/result.h"
#include "net/report_dispatch.h"
#include "reports/report_context.h"

// The AR detail reports: the open invoices of the selected outlets or of one customer with their giro
// data (batched, record by record or in one message), a customer's pending AR rows, the pending AR list
// and the payments and credit notes of one invoice.
namespace si::reports {

// ---- Records --------------------------------------------------------------------------------------

inline constexpr int kDetailTurboRecordSize = 970;
inline constexpr int kDetailRecordSize = 910;
inline constexpr int kDetailCustomerRecordSize = 1080;

// Where TypeOfTRN stands in a detail record: alone in 20 characters, or in 4 followed by "$" and the
// row's GroupProduct in 15 (the Turbo detail of all customers).
enum class TypePlace { Wide, WithGroup };

// Characters 691-910 of a detail record: DateTRN, NumberTRN, TypeOfTRN, ReferenceNumber, the five
// amounts, ServerConfirmNumber and CreditTerm of the current card row. swapNumberAndReference puts the
// ReferenceNumber first (the pending rows of one customer).
QString InvoiceFields(const dao::Recordset& row, TypePlace type, bool swapNumberAndReference = false);

// Characters 911-970 of the Turbo detail records: GiroNumber, GiroAccepted, GiroDueDate. A row without a
// giro number sends a blank number, "0" and the working date's day number.
QString TurboGiroFields(const dao::Recordset& row, double workingDate, bool trimGiroNumber);

// Characters 911-1080 of the detail record of one customer: GiroAccepted, GiroNumber, GiroDueDate,
// SalesmanCode, PersonInCharge (50), ReferenceNumber, GroupProduct; a Null leaves its own field blank.
QString CustomerDetailTail(const dao::Recordset& row);

// ---- Summary repair -------------------------------------------------------------------------------

// What a repair did to one summary row.
enum class SummaryRepair { Rewritten, Deleted, Gone };

// Brings the summary row on which `summaryRow` (an updatable recordset) stands into line with the AR
// card as it is now: NumberOfInvoice and the five amounts become the count and sums of the outlet's
// invoice rows (types 9 and 16) of the row's product group; a row without such card rows is deleted.
// One transaction; the card is read and the row written with no wait between. A row that a posting
// removed meanwhile is left alone (Gone).
dao::Result<SummaryRepair> RepairSummaryRow(dao::Database& db, const QString& siteSuffix,
                                            dao::Recordset& summaryRow);

// ---- Reports --------------------------------------------------------------------------------------

// "@@GetAll-ARReportDetailsTurbo@@" + "AllCustomers": the invoice rows of the selected summary rows,
// 25 records a message, each summary row repaired from the card as the report passes it.
QCoro::Task<> SendARReportDetailTurboAll(ReportContext& ctx, net::ReportRequest request);
// The same command for one customer: every open invoice row with sales in one message.
QCoro::Task<> SendARReportDetailTurboCustomer(ReportContext& ctx, net::ReportRequest request);

// "@@GetAll-ARReportDetails@@" + "allcustomers": the invoice rows of the selected summary rows, one
// acknowledged record each, every outlet with the customer master's data.
QCoro::Task<> SendARReportDetailAll(ReportContext& ctx, net::ReportRequest request);
// The same command for one customer: its open invoice rows (a settled one is archived instead of
// sent), then its pending AR rows.
QCoro::Task<> SendARReportDetailCustomer(ReportContext& ctx, net::ReportRequest request);

// "@@GetAll-ARReportDetailsPending@@": the pending AR rows of every date or one, all of them, those whose
// reference contains a text, or those of a customer pattern in one product group.
QCoro::Task<> SendPendingARDetailReport(ReportContext& ctx, net::ReportRequest request);
// "@@GetPaymentCNCustomer@@": the rows of one kind (credit notes: types 12 and 22) booked against one
// invoice.
QCoro::Task<> SendPaymentCNCustomer(ReportContext& ctx, net::ReportRequest request);

}  // namespace si::reports
