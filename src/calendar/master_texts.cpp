#include "calendar/master_texts.h"

#include <cmath>

#include "text/day_serial.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::calendar {

namespace {

using text::Mid;
using text::PadRight;
using text::Trim;

// A number as two digits: its text without the sign place, the last two characters of "00" + it.
QString TwoDigitField(double value) {
  return (QStringLiteral("00") + text::NumberText(value).mid(1)).right(2);
}

QString Serial(const QDate& date) {
  return text::NumberTextTrimmed(text::DayNumber(date));
}

}  // namespace

std::optional<int> ReadModuleNumber(const QString& field) {
  const double value = text::ParseNumber(Trim(field));
  if (value != std::floor(value) || value < 0 || value > 12) return std::nullopt;
  return static_cast<int>(value);
}

StationPrefix ReadStationPrefix(const QString& text) {
  StationPrefix prefix;
  prefix.address = Trim(Mid(text, 1, 15));
  prefix.password = Trim(Mid(text, 16, 15));
  prefix.mode = text::ToInt16(text::ParseNumber(Mid(text, 31, 2))).value_or(-1);
  prefix.module = ReadModuleNumber(Mid(text, 33, 20));
  return prefix;
}

QString AcceptedBlock(const database::CurrentPeriod& period, const QString& locationName,
                      const QDate& workingDate, const QTime& timeOfDay) {
  const double fraction = QTime(0, 0).secsTo(timeOfDay) / 86400.0;
  return kAcceptedToken + PadRight(text::NumberTextTrimmed(period.StartDate), 11) +
         PadRight(text::NumberTextTrimmed(period.EndDate), 11) + text::NumberText(period.ClosingReport) +
         TwoDigitField(period.LocalPeriodWeek) + TwoDigitField(period.LocalPeriodMonth) +
         TwoDigitField(period.InternationalWeek) + PadRight(locationName, 20) +
         PadRight(Serial(workingDate), 20) + PadRight(text::NumberTextTrimmed(fraction), 50);
}

QString CalendarParameterBlock(const QDate& workingDate, const database::CurrentPeriod& period) {
  QString block = kEndConnectionMapPrefix;
  const auto field = [&block](const QString& value) { block += PadRight(value, 20); };
  field(text::NumberText(text::DayNumber(workingDate)));
  field(text::NumberText(text::DayNumber(period.DayBeforeCurrentWeek)));
  field(text::NumberText(text::DayNumber(period.NextClosingWeekEnd)));
  field(text::NumberText(period.ClosingReport));
  field(text::NumberText(period.InstructionToCloseReport));
  for (const QString& code : period.ClosingGroupPeriodCodes) field(Trim(code));
  for (const QDate& start : period.ClosingGroupWeekStarts) field(Serial(start));
  for (const QDate& end : period.ClosingGroupWeekEnds) field(Serial(end));
  for (const QString& code : period.PreviousMonthPeriodCodes) field(Trim(code));
  for (const QDate& start : period.PreviousMonthWeekStarts) field(Serial(start));
  for (const QDate& end : period.PreviousMonthWeekEnds) field(Serial(end));
  return block;
}

QString ConnectionMapEntry(const QString& address, const QString& password) {
  return kConnectionMapPrefix + PadRight(Trim(address), 15) + PadRight(Trim(password), 15);
}

QString RegistrationEntry(const QString& identity, const QString& password) {
  return kRegistrationPrefix + PadRight(Trim(identity), 15) + PadRight(Trim(password), 15);
}

}  // namespace si::calendar
