#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

// Dates as the wire and the stored files carry them: day serials, days since 30 December 1899, the
// time of day as the fraction of a day. A negative serial keeps a positive time fraction
// (-1.25 is 29 December 1899 06:00).
namespace si::text {

inline constexpr double kMinDaySerial = -657434.0;      // 1 January 100
inline constexpr double kMaxDaySerial = 2958465.99999;  // 31 December 9999, end of day

// An invalid date gives 0.
double DayNumber(const QDate& date);
double DayNumber(const QDateTime& dateTime);  // local wall-clock fields, no time zone arithmetic

// nullopt when the serial is not finite or outside [kMinDaySerial, kMaxDaySerial]. The time is
// rounded to the millisecond (a fraction that rounds to 24:00 is the next midnight).
std::optional<QDateTime> FromDayNumber(double serial);
std::optional<QDate> DateFromDayNumber(double serial);

// "dd mmm yyyy" with English month abbreviations: "01 Jan 2005".
QString DayMonthYearText(const QDate& date);
// "dd mmmm yyyy" with English month names: "01 January 2005".
QString DayLongMonthYearText(const QDate& date);
// "dd/MM/yyyy HH:mm:ss".
QString DateTimeText(const QDateTime& dateTime);
// "dd/MM/yyyy", the short date form; "" for an invalid date.
QString ShortDateText(const QDate& date);

// English month abbreviation ("Jan".."Dec") and name ("January".."December"), month 1..12.
QString MonthAbbreviation(int month);
QString MonthName(int month);

}  // namespace si::text
