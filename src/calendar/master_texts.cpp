/*
 * Reads the fixed-position fields of server-master requests and builds its reply texts by joining
 * padded, fixed-width fields in protocol order. Each function is independent and keeps no state.
 * Dates go out as serial day numbers, and numbers are formatted by the text helpers. ServerMaster
 * calls these functions to decode station prefixes and to build the accepted, calendar-parameter,
 * connection-map and registration frames.
 */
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
  // Assuming NumberText writes 7 as " 7": mid(1) gives "7", "00" + "7" is "007", and the last two
  // characters give "07". For 12 the result is "12". A value of three or more digits keeps only
  // its last two digits.
  return (QStringLiteral("00") + text::NumberText(value).mid(1)).right(2);
}

// A date's serial day number as a field of `width` characters.
QString SerialField(const QDate& date, int width) {
  return text::NumberTextField(text::DayNumber(date), width);
}

}  // namespace

std::optional<int> ReadModuleNumber(const QString& field) {
  const double value = text::ParseNumber(Trim(field));
  // The floor test rejects a fraction such as 3.5, and the range test rejects 13 and any negative
  // number.
  if (value != std::floor(value) || value < 0 || value > 12) return std::nullopt;
  return static_cast<int>(value);
}

StationPrefix ReadStationPrefix(const QString& text) {
  StationPrefix prefix;
  prefix.address = Trim(Mid(text, 1, 15));
  prefix.password = Trim(Mid(text, 16, 15));
  // A mode that does not fit in 16 bits becomes -1, which is neither 0 nor 1 and so selects
  // neither check.
  prefix.mode = text::ToInt16(text::ParseNumber(Mid(text, 31, 2))).value_or(-1);
  prefix.module = ReadModuleNumber(Mid(text, 33, 20));
  return prefix;
}

QString AcceptedBlock(const database::CurrentPeriod& period, const QString& locationName,
                      const QDate& workingDate, const QTime& timeOfDay) {
  // Seconds since midnight over 86400; for example, 12:00:00 gives 43200 / 86400 = 0.5.
  // Milliseconds are dropped by secsTo.
  const double fraction = QTime(0, 0).secsTo(timeOfDay) / 86400.0;
  return kAcceptedToken + text::NumberTextField(period.StartDate, 11) +
         text::NumberTextField(period.EndDate, 11) + text::NumberText(period.ClosingReport) +
         TwoDigitField(period.LocalPeriodWeek) + TwoDigitField(period.LocalPeriodMonth) +
         TwoDigitField(period.InternationalWeek) + PadRight(locationName, 20) + SerialField(workingDate, 20) +
         text::NumberTextField(fraction, 50);
}

QString CalendarParameterBlock(const QDate& workingDate, const database::CurrentPeriod& period) {
  // The receiver reads the fields by position, so the order of the calls below is the layout of
  // the frame.
  QString block = kEndConnectionMapPrefix;
  const auto field = [&block](const QString& value) { block += PadRight(value, 20); };
  // A number keeps its sign place here, fitted to the field like any other.
  const auto number = [&field](double value) { field(text::FitNumberText(text::NumberText(value), 20)); };
  // A date field goes through SerialField like the other fields, with no sign place to remove.
  const auto day = [&block](const QDate& date) { block += SerialField(date, 20); };
  number(text::DayNumber(workingDate));
  number(text::DayNumber(period.DayBeforeCurrentWeek));
  number(text::DayNumber(period.NextClosingWeekEnd));
  number(period.ClosingReport);
  number(period.InstructionToCloseReport);
  for (const QString& code : period.ClosingGroupPeriodCodes) field(Trim(code));
  for (const QDate& start : period.ClosingGroupWeekStarts) day(start);
  for (const QDate& end : period.ClosingGroupWeekEnds) day(end);
  for (const QString& code : period.PreviousMonthPeriodCodes) field(Trim(code));
  for (const QDate& start : period.PreviousMonthWeekStarts) day(start);
  for (const QDate& end : period.PreviousMonthWeekEnds) day(end);
  return block;
}

QString ConnectionMapEntry(const QString& address, const QString& password) {
  return kConnectionMapPrefix + PadRight(Trim(address), 15) + PadRight(Trim(password), 15);
}

QString RegistrationEntry(const QString& identity, const QString& password) {
  return kRegistrationPrefix + PadRight(Trim(identity), 15) + PadRight(Trim(password), 15);
}

}  // namespace si::calendar
