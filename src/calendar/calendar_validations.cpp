/*
 * Checks the calendar window's working copies in MainSI. ClosingMarks lists each month's
 * ClosingReport values in InternationalWeek order. The two validations test that list for a
 * closing mark on the last week and for at least four weeks.
 */
#include "calendar/calendar_validations.h"

#include <optional>
#include <vector>

#include "dao/query.h"
#include "dao/recordset.h"
#include "platform/prompter.h"

namespace si::calendar {

namespace {

// ClosingReport of the month's weeks in week order; nullopt when the table does not open.
std::optional<std::vector<int>> ClosingMarks(dao::Database& db, const QString& table, int month) {
  dao::Query query(table);
  // Ordering by InternationalWeek makes back() the month's last week.
  query.where("LocalPeriodMonth = ?", {dao::Value(month)}).orderBy("InternationalWeek");
  auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows) return std::nullopt;
  std::vector<int> marks;
  for (; !rows->eof(); (void)rows->moveNext()) {
    auto v = rows->value(QStringLiteral("ClosingReport"));
    // An unreadable ClosingReport counts as 0, meaning not a closing week.
    marks.push_back(v ? v->toLongOr(0) : 0);
  }
  rows->close();
  return marks;
}

QStringList WorkingCopies(dao::Database& db, Qt::CaseSensitivity cs) {
  QStringList copies;
  auto names = db.tableNames();
  if (!names) return copies;
  for (const QString& name : *names) {
    // The caller chooses the case sensitivity, so the two validations can see different sets of
    // copies.
    if (name.startsWith(QStringLiteral("tmpYear"), cs)) copies.push_back(name);
  }
  return copies;
}

}  // namespace

bool ValidateClosingWeeks(dao::Database& mainSI, platform::Prompter& prompter) {
  for (const QString& table : WorkingCopies(mainSI, Qt::CaseInsensitive)) {
    for (int month = 1; month <= 12; ++month) {
      auto marks = ClosingMarks(mainSI, table, month);
      // Months with no weeks, and tables that do not open, are skipped. The first month whose last
      // week is not 1 notifies once and fails.
      if (!marks || marks->empty() || marks->back() == 1) continue;
      platform::Prompt prompt;
      prompt.text = QStringLiteral("Last week of each period must be set to 'Closing-Week'.");
      prompter.notify(prompt);
      return false;
    }
  }
  return true;
}

bool ValidateWeeksPerPeriod(dao::Database& mainSI) {
  for (const QString& table : WorkingCopies(mainSI, Qt::CaseSensitive)) {
    for (int month = 1; month <= 12; ++month) {
      auto marks = ClosingMarks(mainSI, table, month);
      // A month with 1 to 3 weeks fails, while an empty month passes; no prompt is shown here.
      if (marks && !marks->empty() && marks->size() < 4) return false;
    }
  }
  return true;
}

}  // namespace si::calendar
