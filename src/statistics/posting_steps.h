#pragma once

#include <array>
#include <optional>

#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/result.h"
#include "statistics/invoice_rows.h"
#include "statistics/line_measures.h"
#include "statistics/sales_data_kind.h"
#include "statistics/staged_invoice.h"
#include "statistics/statistics_row_key.h"
#include "statistics/statistics_rows.h"

// The steps of posting one staged invoice into the statistics, shared by the period, year and bonus
// postings. The steps add to rows held by the invoice's InvoiceRows, which the driver stores after the
// last line (and whenever many are held); a failure there abandons the invoice's statistics.
namespace si::statistics {

// What holds for the whole invoice.
struct InvoicePosting {
  InvoiceRows& rows;
  StatisticsPeriod period;
  LineDirection direction;
  StatisticsRowKey headerKey;
  // The period's ten tables, named once for all lines: the period and the year table of each kind, in
  // the order of kSalesDataKinds.
  std::array<StatisticsTable, kSalesDataKinds.size()> periodTables{};
  std::array<StatisticsTable, kSalesDataKinds.size()> yearTables{};
};

// One staged line being posted.
struct LinePosting {
  const StagedLine& line;
  StatisticsRowKey lineKey;
  std::optional<StatisticsRowKey> bonusKey;  // set when the line carries bonus goods
  LineAmounts amounts;                       // cogs as staged; the period form rounds it
};

// The line into its period row, then the line's bonus goods into the same table.
void AddLineToPeriodStatistics(InvoicePosting& invoice, const LinePosting& line, InvoiceRows::Held& row,
                               const StatisticsTable& table);
// The line into the current month of the five year tables, kind by kind, each row followed by the
// line's bonus goods.
void UpdateMonthSalesStatistics(InvoicePosting& invoice, const LinePosting& line);
// The line into the current month of its year row, then the bonus goods.
void PrepareLineForMonthStatistics(InvoicePosting& invoice, const LinePosting& line, InvoiceRows::Held& row,
                                   const StatisticsTable& table);
// The line's bonus goods into the bonus item's row of the table: a period row, or the current month's
// columns of a year row. The caller has added the line to its own row first, so a bonus item that is
// the line's own item under the same keys gets the line's measures, then the bonus measures.
void AddBonusGoods(InvoicePosting& invoice, const LinePosting& line, const StatisticsTable& table);

}  // namespace si::statistics
