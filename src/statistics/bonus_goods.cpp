#include "statistics/posting_steps.h"

namespace si::statistics {

dao::Status AddBonusGoods(InvoicePosting& invoice, const LinePosting& line, const StatisticsTable& table) {
  dao::Result<InvoiceRows::Held*> row = invoice.rows.row(table, *line.bonusKey);
  if (!row) return row.error();
  return AddBonusMeasures((*row)->rs, *(*row)->at, invoice.direction, line.line);
}

}  // namespace si::statistics
