#include "statistics/posting_steps.h"

namespace si::statistics {

dao::Status UpdateMonthSalesStatistics(InvoicePosting& invoice, const LinePosting& line) {
  for (const StatisticsTable& table : invoice.yearTables) {
    dao::Result<InvoiceRows::Held*> row = invoice.rows.row(table, line.lineKey);
    if (!row) return row.error();
    if (dao::Status s = PrepareLineForMonthStatistics(invoice, line, **row, table); !s) return s;
  }
  return {};
}

dao::Status PrepareLineForMonthStatistics(InvoicePosting& invoice, const LinePosting& line,
                                          InvoiceRows::Held& row, const StatisticsTable& table) {
  if (dao::Status s = AddLineMeasures(row.rs, *row.at, invoice.direction, line.amounts); !s) return s;
  if (line.bonusKey) return AddBonusGoods(invoice, line, table);
  return {};
}

}  // namespace si::statistics
