/*
 * Posts one staged invoice from the summary file into the sales statistics of the history file. It
 * reads the slot's staged header and lines, creates any missing tables of the period, and computes
 * each line's keys and amounts once. It then adds the line to the period table of every kind and,
 * through UpdateMonthSalesStatistics, to the year tables. The additions collect in one
 * InvoiceRows, which stores them when too many rows are held and once more at the end. The
 * savepoint variant runs all of this inside a transaction begun on summaryDb with historyDb passed
 * to it, and rolls back when the posting fails.
 */
#include "dao/transaction.h"
#include "database/openers.h"
#include "statistics/log.h"
#include "statistics/posting_steps.h"
#include "statistics/sales_statistics.h"
#include "statistics/table_preparation.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::statistics {

namespace {

dao::Result<LinePosting> PrepareLine(const InvoicePosting& invoice, const StagedLine& line,
                                     double invoiceGross, double extraDiscount) {
  dao::Result<StatisticsRowKey> lineKey = LineKey(invoice.headerKey, line);
  if (!lineKey) return lineKey.error();
  LinePosting posting{line, *lineKey, std::nullopt, {}};
  // A bonus key is made only when the trimmed BonusCode is non-empty, so a code of only spaces
  // means the line has no bonus goods.
  if (!si::text::Trim(line.BonusCode).isEmpty()) {
    dao::Result<StatisticsRowKey> bonusKey = BonusKey(invoice.headerKey, line);
    if (!bonusKey) return bonusKey.error();
    posting.bonusKey = *bonusKey;
  }
  LineAmounts& amounts = posting.amounts;
  // Example: OrderQty 2 with SatuanPembagi 12 counts 24 smallest units; a missing OrderQty counts
  // 0.
  amounts.quantity = line.OrderQty.value_or(0) * line.SatuanPembagi;
  amounts.netValue = NetLineValue(line);
  // The cost stays unrounded here; the period posting rounds its own copy, and the year posting
  // uses it as staged.
  amounts.cogs = line.COGS;
  amounts.percentDiscount = line.PersenDiscountValue;
  amounts.fixDiscount = line.FixDiscount;
  amounts.extraDiscountShare = ExtraDiscountShare(LineGross(line), invoiceGross, extraDiscount);
  amounts.bonusValue = line.BonusValue;
  return posting;
}

}  // namespace

void AddLineToPeriodStatistics(InvoicePosting& invoice, const LinePosting& line, InvoiceRows::Held& row,
                               const StatisticsTable& table) {
  LineAmounts amounts = line.amounts;
  // This rounds a copy, so the caller's amounts keep the staged cost for the year tables; for
  // example, 7.125 becomes 7.12 with half-to-even rounding.
  amounts.cogs = si::text::RoundHalfEven(amounts.cogs, 2);
  AddLineMeasures(row.additions, invoice.direction, amounts);
  // The bonus goods come after the line's own measures, so a bonus row that is the line's own row
  // gets them in that order.
  if (line.bonusKey) AddBonusGoods(invoice, line, table);
}

dao::Status UpdateSalesStatistics(dao::Database& summaryDb, dao::Database& historyDb, int slot,
                                  const QString& periodCode) {
  const std::optional<StatisticsPeriod> period = StatisticsPeriodOf(periodCode);
  // The period code must be 8 digits with a month from 1 to 12; otherwise the invoice fails as
  // having no current week.
  if (!period) return database::NoCurrentWeekError();

  dao::Result<StagedHeader> header = ReadStagedHeader(summaryDb, slot);
  if (!header) return header.error();
  dao::Result<std::vector<StagedLine>> lines = ReadStagedLines(summaryDb, slot);
  if (!lines) return lines.error();
  // An invoice without lines posts nothing and creates no tables.
  if (lines->empty()) return {};

  if (dao::Status s = CreateMissingSalesDataTables(historyDb, *period); !s) return s;
  dao::Result<StatisticsRowKey> headerKey = HeaderKey(*header);
  if (!headerKey) return headerKey.error();
  InvoiceRows rows(historyDb);
  InvoicePosting invoice{rows, *period, ClassifyDocument(header->TypeOfThisFile), *headerKey};
  for (std::size_t k = 0; k < kSalesDataKinds.size(); ++k) {
    invoice.periodTables[k] = PeriodTable(kSalesDataKinds[k], *period);
    // The tables are named once here, so every line reuses the same ten tables.
    invoice.yearTables[k] = YearTable(kSalesDataKinds[k], *period);
  }

  // The invoice gross from the staged lines themselves, summed in the order they arrived.
  double invoiceGross = 0;
  for (const StagedLine& line : *lines) invoiceGross += LineGross(line);

  // Each line's extra-discount share needs the gross of the whole invoice, which is why the gross
  // is summed in a pass before this loop.
  for (const StagedLine& staged : *lines) {
    dao::Result<LinePosting> line =
        PrepareLine(invoice, staged, invoiceGross, header->TotalExtraDiscountAmount);
    if (!line) return line.error();
    for (const StatisticsTable& table : invoice.periodTables)
      AddLineToPeriodStatistics(invoice, *line, rows.row(table, line->lineKey), table);
    UpdateMonthSalesStatistics(invoice, *line);
    // endLine runs after all ten tables have the line, so a mid-invoice store never splits one
    // line's additions.
    if (dao::Status s = rows.endLine(); !s) return s;
  }
  // This stores whatever endLine left held.
  return rows.store();
}

dao::Status UpdateSalesStatisticsInSavepoint(dao::Database& summaryDb, dao::Database& historyDb, int slot,
                                             const QString& periodCode) {
  // Logs the slot with the error and returns the error unchanged.
  const auto failed = [&](const dao::Error& error) -> dao::Status {
    qCWarning(lcStatistics) << "slot" << slot
                            << "statistics of the invoice rolled back:" << error.description;
    return error;
  };
  dao::Result<dao::Transaction> savepoint = summaryDb.beginTransaction({historyDb});
  if (!savepoint) return failed(savepoint.error());
  if (dao::Status posted = UpdateSalesStatistics(summaryDb, historyDb, slot, periodCode); !posted) {
    // Rolling back undoes the rows already stored by endLine for this invoice.
    savepoint->rollback();
    return failed(posted.error());
  }
  if (dao::Status kept = savepoint->commit(); !kept) return failed(kept.error());
  return {};
}

}  // namespace si::statistics
