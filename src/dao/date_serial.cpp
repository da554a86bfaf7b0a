/*
 * Converts between calendar dates with times and day serials counted from kEpoch. Each of the
 * three functions is independent, and the two readers share split(). For example, -1.25 splits
 * into -1 day and 21,600,000 ms, which gives 1899-12-29 06:00.
 */
#include "dao/date_serial.h"

#include <cmath>

namespace dao {

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86'400'000;

// Whole days and milliseconds of the day of `serial`, rounding the time to the millisecond.
void split(double serial, qint64& days, qint64& ms) {
  const double whole = std::trunc(serial);
  days = static_cast<qint64>(whole);
  ms = std::llround(std::fabs(serial - whole) * kMsPerDay);
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += serial < 0 ? -1 : 1;
  }
}

}  // namespace

double dateSerial(QDate date, QTime time) {
  const double days = static_cast<double>(kEpoch.daysTo(date));
  const double fraction = time.isValid() ? time.msecsSinceStartOfDay() / double(kMsPerDay) : 0.0;
  // The fraction moves away from zero, so a negative day count still reads back as a positive
  // time. For example, 1899-12-29 06:00 gives -1 - 0.25 = -1.25.
  return days < 0 ? days - fraction : days + fraction;
}

QDate serialDate(double serial) {
  qint64 days = 0, ms = 0;
  split(serial, days, ms);
  return kEpoch.addDays(days);
}

QTime serialTime(double serial) {
  qint64 days = 0, ms = 0;
  split(serial, days, ms);
  return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

}  // namespace dao
