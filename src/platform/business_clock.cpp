/*
 * now() is the source's reading plus a stored offset; each setter computes the offset against a
 * single reading of the source.
 */
#include "platform/business_clock.h"

namespace si::platform {

BusinessClock::BusinessClock(Source source) : source_(std::move(source)) {
  // An empty source falls back to the current local date and time.
  if (!source_) source_ = [] { return QDateTime::currentDateTime(); };
}

QDateTime BusinessClock::now() const {
  return source_().addMSecs(offsetMs_);
}

void BusinessClock::setDate(const QDate& date) {
  const QDateTime real = source_();
  const QDateTime current = real.addMSecs(offsetMs_);
  // Example: real time 10:00 on day D with offset 0; setDate(D+1) sets an offset of one day.
  offsetMs_ = real.msecsTo(QDateTime(date, current.time()));
}

void BusinessClock::setTime(const QTime& time) {
  const QDateTime real = source_();
  const QDateTime current = real.addMSecs(offsetMs_);
  offsetMs_ = real.msecsTo(QDateTime(current.date(), time));
}

void BusinessClock::setDateTime(const QDateTime& dateTime) {
  offsetMs_ = source_().msecsTo(dateTime);
}

}  // namespace si::platform
