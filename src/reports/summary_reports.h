#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "dao/database.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "net/conn_ref.h"
#include "net/report_dispatch.h"
#include "reports/report_context.h"

// The AR summary per outlet and product group: in acknowledged batches of 25 with the outlets' open
// giros, as totals per listed salesman or sub-route, or one acknowledged record at a time.
namespace si::reports {

// "@@GetAll-ARReportSummaryTurbo@@": the selected summary rows with sales, 25 records a message.
QCoro::Task<> SendARReportSummaryTurbo(ReportContext& ctx, net::ReportRequest request);

// The list selections of the Turbo summary: one record per code of the slot's ListCodes.
enum class ListMode { Salesman, SubRoute };
QCoro::Task<> SendARSummaryAllSalesmanTurbo(ReportContext& ctx, net::ConnRef conn, dao::Database db,
                                            ListMode mode, QString groupProductFilter,
                                            QString outletTypeFilter);

// The summary rows of one list code: its salesman or sub-route, with the product group when one is given
// and the outlet type (trimmed) when not blank. Every value is bound.
dao::Query ListCodeQuery(const QString& site, ListMode mode, const QString& code, const QString& group,
                         const QString& type);

// "@@GetAll-ARReportSummary@@": the selected summary rows with sales, one record a message, each with
// the customer master's data.
QCoro::Task<> SendARReportSummary(ReportContext& ctx, net::ReportRequest request);

// The places of a summary query's columns, found once for all its rows.
struct SummaryColumns {
  explicit SummaryColumns(const dao::Recordset& rows);
  int outlet, group, salesman, subRoute, invoices, sales, payment, creditNote, debetNote, tax;
};

// The 690-character summary record of the current summary row; subRoute fills its second field.
QString SummaryRecord(const dao::Recordset& row, const QString& subRoute, const QString& customerBlock);
QString SummaryRecord(const dao::Recordset& row, const SummaryColumns& columns, QStringView subRoute,
                      const QString& customerBlock);
// Its first 160 characters (code, sub-route, the six figures) appended to `record`.
void AppendSummaryFigures(QString& record, const dao::Recordset& row, const SummaryColumns& columns,
                          QStringView subRoute);
// The Turbo record: the summary record and its two giro figures.
inline constexpr int kTurboSummaryRecordSize = 730;

// The number of codes in a list: the last index is round(length / 20 - 1), a half going to even.
int ListCodeCount(const QString& listCodes);

}  // namespace si::reports
