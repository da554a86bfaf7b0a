/*
 * Sums one year of the all-dimensions statistics into twelve month lines. The year comes from the
 * 20-character slot at 61, and three column-and-value filter pairs come from 101, 141 and 181,
 * each a 20-character column name followed by a 20-character value. Matching rows of
 * ALLSalesDataPeriod<year> are added into MonthlySATotals, while the slot state counts progress
 * and SendPMProgress reports it. The reply always holds all twelve months, which are zero when
 * nothing could be read.
 */
#include "reports/performance_data.h"

#include "dao/query.h"
#include "net/connection.h"
#include "net/report_stream.h"
#include "net/send.h"
#include "net/slot_state.h"
#include "reports/sales_analysis.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::reports {

namespace {

const QString kReply = QStringLiteral("@@Performance-SalesData@@");
// A progress message follows every 50 rows, and one comes before the first row only when there are
// more than 50.
constexpr qint32 kProgressStep = 50;

struct Filter {
  QString column;
  QString value;
};

// The statement of the given filters; nullopt without a first filter column. The columns are the
// client's names, bound as columns: one the table lacks makes the statement fail.
std::optional<dao::Query> PerformanceQuery(const QString& table, const std::vector<Filter>& filters) {
  // Without a first column there is no statement, and the reply is all zero.
  if (filters.empty() || filters.front().column.isEmpty()) return std::nullopt;
  dao::Query query(table);
  std::vector<dao::Value> values;
  for (const Filter& f : filters) {
    // A later empty column is skipped, so filling filters 1 and 3 gives two conditions.
    if (f.column.isEmpty()) continue;
    (void)query.column(f.column);
    // Values are pushed in the same order as the columns are registered, keeping each value with
    // its column.
    values.push_back(dao::Value::text(f.value));
  }
  static constexpr dao::SqlFragment kConditions[] = {"{0} = ?", "{0} = ? And {1} = ?",
                                                     "{0} = ? And {1} = ? And {2} = ?"};
  // The size is 1 to 3 here, since the first column is present; two filled filters pick "{0} = ?
  // And {1} = ?".
  const dao::SqlFragment condition = kConditions[values.size() - 1];
  query.where(condition, std::move(values));
  return query;
}

}  // namespace

QCoro::Task<> SendPerformanceSalesData(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  const QString text = request.receiveBuffer;
  // A year beyond 16 bits, or not of four digits, has no file: the all-zero reply.
  const auto year = text::ToInt16(text::ParseNumber(text::Trim(text::Mid(text, 61, 20))));
  std::vector<Filter> filters;
  for (int position : {101, 141, 181})
    filters.push_back(
        {text::Trim(text::Mid(text, position, 20)), text::Trim(text::Mid(text, position + 20, 20))});

  MonthlySATotals totals;
  if (year) {
    const QString yearText = QString::number(*year);
    dao::Database history = OpenNamedYearForQuery(ctx, yearText);
    const auto query = PerformanceQuery(QStringLiteral("ALLSalesDataPeriod") + yearText, filters);
    // A year whose text is not four digits, such as 99, reads nothing.
    if (history.isOpen() && yearText.size() == 4 && query) {
      if (auto opened = history.openRecordset(*query, dao::RecordsetType::Snapshot); opened.ok()) {
        dao::Recordset rows = std::move(*opened);
        if (!rows.eof()) {
          auto& slot = conn.as<net::ReportSlotState>();
          (void)rows.moveLast();
          const auto count = rows.recordCount();
          slot.ProgressRowsTotal = count.ok() ? static_cast<qint32>(*count) : 0;
          slot.ProgressRowsDone = 0;
          slot.ProgressRowsSinceMessage = 0;
          (void)rows.moveFirst();
          // Example: with 120 rows, one message is sent here and then one each after rows 50 and
          // 100.
          if (slot.ProgressRowsTotal > kProgressStep) co_await net::SendPMProgress(conn);
        }
        while (!rows.eof()) {
          auto& slot = conn.as<net::ReportSlotState>();
          slot.ProgressRowsDone += 1;
          if (++slot.ProgressRowsSinceMessage >= kProgressStep) {
            slot.ProgressRowsSinceMessage = 0;
            co_await net::SendPMProgress(conn);
          }
          totals.addRow(rows);
          if (!rows.moveNext()) break;
        }
        rows.close();
      }
    }
  }
  QString reply = kReply;
  // Every month 1 to 12 is written, even when its totals are zero.
  for (int month = 1; month <= 12; ++month) reply += SAMonthLine(totals, month);
  co_await net::EndOfStream(conn, text::ToWire(reply), conn.connection().env().timings.replyPeriod, true);
}

}  // namespace si::reports
