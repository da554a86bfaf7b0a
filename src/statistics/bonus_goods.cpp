#include "statistics/posting_steps.h"

namespace si::statistics {

dao::Status AddBonusGoods(InvoicePosting& invoice, const LinePosting& line, const StatisticsTable& table) {
  dao::Result<dao::Recordset> row = FindOrAddStatisticsRow(invoice.historyDb, table, *line.bonusKey);
  if (!row) return row.error();
  if (dao::Status s = AddBonusMeasures(*row, table.month, invoice.direction, line.line); !s) return s;
  return row->update();
}

}  // namespace si::statistics
