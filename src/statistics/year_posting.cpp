/*
 * Posts one line into the month columns of the year tables. For each year table, the line's
 * measures are added to the held row for the line's key, and the bonus goods follow when the line
 * has a bonus key.
 */
#include "statistics/posting_steps.h"

namespace si::statistics {

void UpdateMonthSalesStatistics(InvoicePosting& invoice, const LinePosting& line) {
  for (const StatisticsTable& table : invoice.yearTables)
    PrepareLineForMonthStatistics(invoice, line, invoice.rows.row(table, line.lineKey), table);
}

void PrepareLineForMonthStatistics(InvoicePosting& invoice, const LinePosting& line, InvoiceRows::Held& row,
                                   const StatisticsTable& table) {
  AddLineMeasures(row.additions, invoice.direction, line.amounts);
  if (line.bonusKey) AddBonusGoods(invoice, line, table);
}

}  // namespace si::statistics
