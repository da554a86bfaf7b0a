/*
 * Converts dates and date-times to and from day serials counted from 30 December 1899, and formats
 * dates as fixed, day-first English texts. The serial's whole part is the day and its fraction is
 * the time of day, added for days from 0 up and subtracted below 0. FromDayNumber reverses
 * DayNumber within the allowed range. Each date formatter shares the zero-padded day, month and
 * year layout and returns an empty string for an invalid date.
 */
#include "text/day_serial.h"

#include <array>
#include <cmath>

namespace si::text {

namespace {

constexpr qint64 kMsPerDay = 86400000;

// Julian day of serial 0; serial n is the day n days after it.
qint64 EpochJulianDay() {
  return QDate(1899, 12, 30).toJulianDay();
}

constexpr std::array<const char*, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};

}  // namespace

double DayNumber(const QDate& date) {
  if (!date.isValid()) return 0.0;
  return static_cast<double>(date.toJulianDay() - EpochJulianDay());
}

double DayNumber(const QDateTime& dateTime) {
  if (!dateTime.isValid()) return 0.0;
  const double days = DayNumber(dateTime.date());
  // The time becomes a fraction of a day, e.g. 06:00 is 21600000 / 86400000 = 0.25.
  const double fraction = static_cast<double>(dateTime.time().msecsSinceStartOfDay()) / kMsPerDay;
  // Before the epoch the day counts down while the time still counts up from midnight.
  return days < 0 ? days - fraction : days + fraction;
}

std::optional<QDateTime> FromDayNumber(double serial) {
  // Checking the range first keeps the later casts to qint64 and the QDate within range.
  if (!std::isfinite(serial) || serial < kMinDaySerial || serial > kMaxDaySerial) return std::nullopt;
  // Truncating toward zero keeps the day and reads the time forward from it: -1.25 gives day -1
  // and ms = 0.25 * 86400000 = 21600000, which is 29 December 1899 06:00.
  const double days = std::trunc(serial);
  qint64 ms = std::llround(std::fabs(serial - days) * kMsPerDay);
  qint64 day = static_cast<qint64>(days);
  if (ms >= kMsPerDay) {
    // Rounded up to the next midnight.
    ms -= kMsPerDay;
    // The day moves one later even for a negative serial, because the fraction always counts
    // forward from that day's midnight.
    ++day;
  }
  const QDate date = QDate::fromJulianDay(EpochJulianDay() + day);
  // ms is below 86400000 here, so the cast to int keeps it.
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

std::optional<QDate> DateFromDayNumber(double serial) {
  const std::optional<QDateTime> dateTime = FromDayNumber(serial);
  if (!dateTime) return std::nullopt;
  return dateTime->date();
}

QString MonthName(int month) {
  if (month < 1 || month > 12) return QString();
  // Months 1..12 index the table from 0.
  return QString::fromLatin1(kMonthNames[static_cast<std::size_t>(month - 1)]);
}

QString MonthAbbreviation(int month) {
  // An invalid month gives an empty name, so its abbreviation is empty too.
  return MonthName(month).left(3);
}

QString DayMonthYearText(const QDate& date) {
  if (!date.isValid()) return QString();
  // The day pads to two digits and the year to four, e.g. 5 March 2005 gives "05 Mar 2005" and
  // year 100 gives "0100".
  return QStringLiteral("%1 %2 %3")
      .arg(date.day(), 2, 10, QLatin1Char('0'))
      .arg(MonthAbbreviation(date.month()))
      .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString DayLongMonthYearText(const QDate& date) {
  if (!date.isValid()) return QString();
  return QStringLiteral("%1 %2 %3")
      .arg(date.day(), 2, 10, QLatin1Char('0'))
      .arg(MonthName(date.month()))
      .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString ShortDateText(const QDate& date) {
  if (!date.isValid()) return QString();
  return QStringLiteral("%1/%2/%3")
      .arg(date.day(), 2, 10, QLatin1Char('0'))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString DateTimeText(const QDateTime& dateTime) {
  if (!dateTime.isValid()) return QString();
  const QTime t = dateTime.time();
  // Seconds are the last field; milliseconds are dropped, e.g. "05/03/2005 14:07:09".
  return ShortDateText(dateTime.date()) + QStringLiteral(" %1:%2:%3")
      .arg(t.hour(), 2, 10, QLatin1Char('0'))
      .arg(t.minute(), 2, 10, QLatin1Char('0'))
      .arg(t.second(), 2, 10, QLatin1Char('0'));
}

}  // namespace si::text
