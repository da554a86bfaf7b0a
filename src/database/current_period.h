#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <optional>

namespace si::database {

// The server's place in the local calendar, as the server master hands it over at each handshake.
// Weeks of the current closing group are numbered 1..5 (LocalPeriodWeek); list entry k-1 belongs
// to week k. LocalPeriodWeek 0 means no current week is known.
struct CurrentPeriod {
  double StartDate = 0;  // day serials
  double EndDate = 0;
  double ClosingReport = 0;
  int LocalPeriodWeek = 0;
  qint16 LocalPeriodMonth = 0;
  double InternationalWeek = 0;
  QDate DayBeforeCurrentWeek;
  QDate NextClosingWeekEnd;
  qint16 InstructionToCloseReport = 0;
  std::array<QString, 5> ClosingGroupPeriodCodes;
  std::array<QDate, 5> ClosingGroupWeekStarts;
  std::array<QDate, 5> ClosingGroupWeekEnds;
  std::array<QString, 5> PreviousMonthPeriodCodes;
  std::array<QDate, 5> PreviousMonthWeekStarts;
  std::array<QDate, 5> PreviousMonthWeekEnds;
};

// The year of the current week: the first four characters of its closing-group entry (the local
// calendar's year, not the computer's, around the turn of the year). nullopt without a current week
// or when the entry does not start with four digits.
std::optional<QString> CurrentWeekYear(const CurrentPeriod& period);

// The current week's PeriodCode: that year, the period month and the local week in two digits each
// ("20040302"). nullopt without a current week.
std::optional<QString> PeriodCode(const CurrentPeriod& period);

// The PeriodCode of the week before the current one: the week before in the same period month, or for
// a month's first week the last week of the previous period month (of the year before for month 1), as
// the previous-month list names it. nullopt without a current week, or when that list is empty.
std::optional<QString> PreviousWeekPeriodCode(const CurrentPeriod& period);

// The first four characters of a text when they are all digits, else nullopt.
std::optional<QString> FourDigitYear(const QString& text);

// The year a client's text names a history file by: the text itself when it is exactly four digits,
// or the first four characters of a valid PeriodCode (eight digits, month 01 to 12). Anything else
// names no year (nullopt), so no file can be made of an empty, short or padded text.
std::optional<QString> YearNamedBy(const QString& yearOrPeriodCode);

// Whether a client's text is a valid PeriodCode (eight digits, month 01 to 12), the only text that
// names a week's tables.
bool IsValidPeriodCode(const QString& text);
// A valid PeriodCode whose local week (its last two digits) is one a calendar gives a period month,
// 01 to 05: the only code a writer makes a week's tables of.
bool IsWeekPeriodCode(const QString& text);

}  // namespace si::database
