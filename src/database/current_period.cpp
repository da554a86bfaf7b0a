/*
 * Derives period codes and years from the calendar that the server master hands over. A code is
 * four year digits, two month digits and two week digits. The current week's year comes from its
 * closing-group entry. The week before either steps back within the month or takes the highest
 * valid code of the previous month's list.
 */
#include "database/current_period.h"

namespace si::database {

namespace {
// Zero-pads and keeps the last two digits: 3 gives "03", 112 gives "12".
QString TwoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')).right(2); }
}  // namespace

std::optional<QString> FourDigitYear(const QString& text) {
  const QString year = text.left(4);
  // A text shorter than four characters fails here, so "" and "200" give nullopt.
  if (year.size() != 4) return std::nullopt;
  for (const QChar c : year) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  return year;
}

std::optional<QString> YearNamedBy(const QString& yearOrPeriodCode) {
  const qsizetype size = yearOrPeriodCode.size();
  if (size != 4 && size != 8) return std::nullopt;
  for (const QChar c : yearOrPeriodCode) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  if (size == 8) {
    // Only the month digits are checked here; the week digits are left to IsWeekPeriodCode, so
    // "20041302" fails on month 13.
    const int month = yearOrPeriodCode.mid(4, 2).toInt();
    if (month < 1 || month > 12) return std::nullopt;
  }
  return yearOrPeriodCode.left(4);
}

bool IsValidPeriodCode(const QString& text) {
  return text.size() == 8 && YearNamedBy(text).has_value();
}

bool IsWeekPeriodCode(const QString& text) {
  if (!IsValidPeriodCode(text)) return false;
  const int week = text.right(2).toInt();
  return week >= 1 && week <= 5;
}

std::optional<QString> CurrentWeekYear(const CurrentPeriod& period) {
  const int week = period.LocalPeriodWeek;
  // Week 0, or a week past the five entries, names no entry; week 3 reads entry 2.
  if (week < 1 || week > static_cast<int>(period.ClosingGroupPeriodCodes.size())) return std::nullopt;
  return FourDigitYear(period.ClosingGroupPeriodCodes[week - 1]);
}

std::optional<QString> PeriodCode(const CurrentPeriod& period) {
  const auto year = CurrentWeekYear(period);
  if (!year) return std::nullopt;
  return *year + TwoDigits(period.LocalPeriodMonth) + TwoDigits(period.LocalPeriodWeek);
}

std::optional<QString> PreviousWeekPeriodCode(const CurrentPeriod& period) {
  const auto year = CurrentWeekYear(period);
  if (!year) return std::nullopt;
  // Week 3 of period month 2 in a 2004 calendar gives "20040202".
  if (period.LocalPeriodWeek > 1) {
    return *year + TwoDigits(period.LocalPeriodMonth) + TwoDigits(period.LocalPeriodWeek - 1);
  }
  // The list is in the calendar's stored order; its last week has the highest code.
  std::optional<QString> last;
  for (const QString& code : period.PreviousMonthPeriodCodes) {
    // Valid codes all have eight digits, so comparing them as text is numeric: "20040205" beats
    // "20040204". Invalid entries are skipped, and a list with none valid gives nullopt.
    if (IsValidPeriodCode(code) && (!last || code > *last)) last = code;
  }
  return last;
}

}  // namespace si::database
