#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <functional>

// "The computer's date and time" of the server: the real clock plus an offset. The handshake with the
// server master and the date guard set it; the machine's own clock is never changed.
namespace si::platform {

class BusinessClock {
 public:
  using Source = std::function<QDateTime()>;
  // source: the real clock (QDateTime::currentDateTime by default); tests pass a fixed or advanceable one.
  explicit BusinessClock(Source source = {});

  QDateTime now() const;
  QDate today() const { return now().date(); }
  // Keep the time of day, move to date.
  void setDate(const QDate& date);
  // Keep the date, move to time (whole seconds and milliseconds kept as given).
  void setTime(const QTime& time);
  void setDateTime(const QDateTime& dateTime);
  // The offset in milliseconds from the source; file times sent to clients add it.
  qint64 offsetMs() const { return offsetMs_; }
  // Puts back an offset read earlier (a change that did not hold is undone).
  void setOffsetMs(qint64 offsetMs) { offsetMs_ = offsetMs; }

 private:
  Source source_;
  qint64 offsetMs_ = 0;
};

}  // namespace si::platform
