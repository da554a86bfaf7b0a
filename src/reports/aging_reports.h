#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <array>

#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/result.h"
#include "net/conn_ref.h"
#include "net/report_dispatch.h"
#include "reports/aging_bounds.h"
#include "reports/card_walk.h"
#include "reports/report_context.h"
#include "reports/summary_reports.h"

// Open AR spread over seven buckets by days past due: per outlet and product group in acknowledged
// batches, as totals per listed salesman or sub-route, or one record at a time with the client choosing
// the next row.
namespace si::reports {

// ---- Bucket rule ----------------------------------------------------------------------------------

// The bucket of a day count past due: 0 when not yet due (0 or less), else the first k of 1..5 with
// days at most Overdue k, else 6. `Current` takes no part; the tests run in this order whatever the
// order of the bounds, so days above Overdue5 always land in bucket 6.
int AgingBucket(qint32 daysPastDue, const AgingBounds& bounds);

// Calendar days from the due date (invoice date + the whole days of the credit term) to the working
// date, held to the 32-bit range.
qint32 DaysPastDue(double invoiceDate, double creditTerm, double workingDate);

// Which card rows take part: the outlet reports pass over rows without positive sales, the list totals
// age every row.
enum class SalesRule { PositiveSalesOnly, EveryRow };

struct AgingBuckets {
  std::array<double, 7> sums{};
  std::array<qint32, 7> rows{};  // card rows counted per bucket

  // Ages row `row` of AR card rows (their fields as AgingCardFields lists them): its open balance goes to
  // its bucket.
  void add(const CardRows& cardRows, qint64 row, const AgingBounds& bounds, double workingDate,
           SalesRule rule);
};

// The AR card fields the aging reads, in the order of the rows AgingBuckets::add takes.
const std::vector<QString>& AgingCardFields();

// The invoice rows (types 9 and 16) of every outlet, for the reports that age every outlet in order.
CardWalk AgingCardWalk(dao::Database db, const QString& siteSuffix, int chunkRows = CardWalk::kChunkRows);

// Ages the invoice rows (types 9 and 16) of one outlet in one product group into the buckets. A
// missing AR card ages nothing.
dao::Result<AgingBuckets> AgeOutletGroup(dao::Database& db, const QString& siteSuffix,
                                         const QString& outletCode, QStringView group,
                                         const AgingBounds& bounds, double workingDate, SalesRule rule,
                                         AgingBuckets into = {});
// The same through the walk of every outlet's invoice rows; an outlet the walk has passed is read by its
// own query.
dao::Result<AgingBuckets> AgeOutletGroup(CardWalk& walk, dao::Database& db, const QString& siteSuffix,
                                         const QString& outletCode, QStringView group,
                                         const AgingBounds& bounds, double workingDate, SalesRule rule);

// ---- Records --------------------------------------------------------------------------------------

inline constexpr int kAgingRecordSize = 690;

// The outlet code (20), the seven sums (20 each) and the 530-character customer block.
QString AgingRecord(const QString& outletCode, const AgingBuckets& buckets, const QString& customerBlock);
// Its code and seven sums appended to `record`, for a report that adds the customer block itself.
void AppendAgingFigures(QString& record, QStringView outletCode, const AgingBuckets& buckets);
// 160 characters: the code and the seven sums.
QString AgingListRecord(const QString& code, const AgingBuckets& buckets);
// 300 characters: the list record followed by the seven row counts.
QString AgingListCountRecord(const QString& code, const AgingBuckets& buckets);

// ---- Reports --------------------------------------------------------------------------------------

// "@@GetAll-ARReportAgingTurbo@@": the aging header, a prepare message, then one AgingRecord per selected
// summary row, 25 records a message; a list selection goes to SendARAgingAllSalesmanTurbo.
QCoro::Task<> SendARReportAgingTurbo(ReportContext& ctx, net::ReportRequest request);
// "@@GetAll-ARReportAgingTurboNew@@": the same; a list selection goes to SendARAgingAllSalesmanTurboNew.
QCoro::Task<> SendARReportAgingTurboNew(ReportContext& ctx, net::ReportRequest request);

// The list selections: one total line per code of the slot's ListCodes, keyed batches.
QCoro::Task<> SendARAgingAllSalesmanTurbo(ReportContext& ctx, net::ConnRef conn, dao::Database db,
                                          AgingBounds bounds, ListMode mode, QString groupProductFilter,
                                          QString outletTypeFilter);
// The same with the number of card rows in every bucket.
QCoro::Task<> SendARAgingAllSalesmanTurboNew(ReportContext& ctx, net::ConnRef conn, dao::Database db,
                                             AgingBounds bounds, ListMode mode, QString groupProductFilter,
                                             QString outletTypeFilter);

// "@@GetAll-ARReportAging@@": one record a message; the client's answer picks the next row.
QCoro::Task<> SendARReportAging(ReportContext& ctx, net::ReportRequest request);

}  // namespace si::reports
