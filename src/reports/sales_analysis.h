#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

#include "dao/recordset.h"
#include "net/conn_ref.h"
#include "net/report_dispatch.h"
#include "reports/report_context.h"

// The sales statistics of one week or year per item, per hierarchy level or per outlet type, summed
// from the statistics tables of the history file and streamed one acknowledged record per group.
namespace si::reports {

inline constexpr int kSAMeasureCount = 13;

// The thirteen measures in record order: the period columns; the year columns are these + "Mo" + month.
extern const std::array<const char*, kSAMeasureCount> kSAMeasures;

using SAMeasures = std::array<double, kSAMeasureCount>;

// The thirteen measures of months 1 to 12 of one group. Each request holds its own, so requests that
// interleave at their waits never mix their sums.
struct MonthlySATotals {
  std::array<SAMeasures, 12> months{};

  void clear() { months = {}; }
  // Adds the current row of a year table; a missing column or a Null adds nothing.
  void addRow(const dao::Recordset& row);
};

// The command text after "@@GetSASalesData@@" or "@@GetSASalesDataByProductItem@@".
struct SAQueryRequest {
  QString periodKey;  // the first 8 characters as they stand
  double kind = 0;
  QString keyCode;  // principal (by item: item code)
  QString outletType, area, depot, stockPoint, route, subRoute;
  QString mpLevel0, mpLevel1, mpLevel2, salesman;
  std::optional<qint16> yearly;  // nullopt: not a 16-bit number

  bool isYearly() const { return yearly && *yearly != 0; }
  // The statistics table's suffix, which also names the history file: the period key, or for a yearly
  // request its first four characters alone (the rest of the key means nothing there).
  QString tableSuffix() const { return isYearly() ? periodKey.left(4) : periodKey; }
};

SAQueryRequest ParseSAQueryRequest(const QString& text);

// A code field beginning with "all" in any letter case sets no filter.
bool IsAllField(const QString& field);

// The row's measures of a period table; a missing column or a Null reads 0.
SAMeasures PeriodMeasuresOf(const dao::Recordset& row);

// 240 characters: the thirteen measures of one month in their widths.
QString SAMonthLine(const MonthlySATotals& totals, int month);
// The records of one group: 302 and 2,928 characters.
QString SAPeriodRecord(const QString& key, const SAMeasures& sums);
QString SAYearRecord(const QString& key, const MonthlySATotals& totals);

// How a grouped stream compares keys: exactly, or as the files compare texts (the case of A-Z ignored).
enum class KeyBreak { ExactCase, IgnoreCase };

// Sums the rows per run of equal keys in keyColumn and streams one record per run, then the end token
// (resent on a time-out). A Null key reads blank. rows may be closed (no statement): the end alone.
QCoro::Task<> StreamSAGroups(net::ConnRef conn, dao::Recordset rows, const QString& keyColumn, bool yearly,
                             KeyBreak keyBreak);

// "@@GetSASalesData@@": per item within one level of a kind's hierarchy.
QCoro::Task<> SendSASalesData(ReportContext& ctx, net::ReportRequest request);

// "@@GetSASalesDataByProductItem@@": grouped by the level below the one selected.
QCoro::Task<> SendSASalesDataByProductItem(ReportContext& ctx, net::ReportRequest request);

// The history file of the year a period key (a PeriodCode or a year) names, read-only, in the
// query's own handle. A key that names no year, or a missing file, gives an unopened database (the
// empty result); any other failure throws ReportFailed.
dao::Database OpenNamedYearForQuery(ReportContext& ctx, const QString& periodKey);

}  // namespace si::reports
