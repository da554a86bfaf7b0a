/*
 * Finds a staged invoice in the previous week's header log. When that week lies in the current
 * week's year, the current history file is read and any cached earlier-year file is dropped.
 * Otherwise the year before's file is opened read-only, and it is kept in earlierYear_, with year_
 * naming its year, for the later looks.
 */
#include "invoice/previous_week_log.h"

#include "invoice/period_log_posting.h"

namespace si::invoice {

dao::Result<std::optional<int>> PreviousWeekLog::find(database::FileOpeners& openers,
                                                      const database::CurrentPeriod& period,
                                                      const QString& siteSuffix,
                                                      dao::Database& currentHistory,
                                                      const LayoutRow& stagedHeader) {
  const auto currentYear = database::CurrentWeekYear(period);
  const auto week = database::PreviousWeekPeriodCode(period);
  // Without a known current year or previous week, no log can hold the invoice, so the answer is
  // nullopt rather than an error.
  if (!currentYear || !week) return std::optional<int>();
  const QString headerLog = PeriodLogTablesFor(*week, siteSuffix).header;
  const QString year = week->left(4);
  if (year == *currentYear) {
    // The year before's file is not needed again until the next year's start.
    earlierYear_ = dao::Database();
    return FindLoggedInvoiceReadOnly(currentHistory, headerLog, stagedHeader);
  }
  // Reopens when the cached handle was closed or holds another year's file. The old handle is
  // released before the opener runs.
  if (!earlierYear_.isOpen() || year_ != year) {
    earlierYear_ = dao::Database();
    auto opened = openers.OpenFileHistoryOfYear(year, database::YearFilePurpose::Read);
    if (!opened.ok()) return opened.error();
    if (!opened->has_value()) return std::optional<int>();
    earlierYear_ = **opened;
    year_ = year;
  }
  return FindLoggedInvoiceReadOnly(earlierYear_, headerLog, stagedHeader);
}

}  // namespace si::invoice
