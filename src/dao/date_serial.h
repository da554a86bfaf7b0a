#pragma once

#include <QDate>
#include <QTime>

namespace dao {

// Day serials: whole days since 1899-12-30, the time of day as the fraction. A negative serial keeps
// a positive time fraction: -1.25 is 1899-12-29 06:00. Times are rounded to the millisecond.
inline constexpr double kMinDateSerial = -657434.0;      // 0100-01-01
inline constexpr double kMaxDateSerial = 2958465.99999;  // 9999-12-31 23:59:59

double dateSerial(QDate date, QTime time = QTime(0, 0));
QDate serialDate(double serial);
QTime serialTime(double serial);

}  // namespace dao
