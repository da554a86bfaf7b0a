/*
 * Adds a line's bonus-goods measures to the held row of its bonus key.
 */
#include "statistics/posting_steps.h"

namespace si::statistics {

void AddBonusGoods(InvoicePosting& invoice, const LinePosting& line, const StatisticsTable& table) {
  AddBonusMeasures(invoice.rows.row(table, *line.bonusKey).additions, invoice.direction, line.line);
}

}  // namespace si::statistics
