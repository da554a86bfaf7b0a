/*
 * Builds the identification text sent to the server master and reads its replies: the accepted
 * week, the connection-map and registration frames, and the calendar parameter block that follows
 * the end-of-map token. Each reader returns nullopt or false on malformed text, and the calendar
 * decoder writes its outputs only after every field has been read.
 */
#include "dispatch/handshake_texts.h"

#include <array>

#include "calendar/master_texts.h"
#include "text/day_serial.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::dispatch {

namespace {

using text::Mid;
using text::PadRight;
using text::Trim;

// The calendar block is 35 fixed fields of 20 characters after the token, so it needs at least the
// token length plus 700 characters.
constexpr int kBlockFieldWidth = 20;
constexpr int kBlockFields = 35;
const QString kEndToken = QStringLiteral("@@ENDCONNECTIONMAP@@");

// A field that is not a number, or a number that no date maps to, gives nullopt.
std::optional<QDate> SerialDate(const QString& field) {
  const auto serial = text::ParseNumberStrict(Trim(field));
  if (!serial) return std::nullopt;
  return text::DateFromDayNumber(*serial);
}

}  // namespace

QString IdentificationPayload(const calendar::ComputerSetupSettings& settings) {
  return QStringLiteral("(SERVERINVENTORY)") + PadRight(Trim(settings.MasterCalenderTCPIP), 15) +
         PadRight(Trim(settings.RemoteTCPIPPassword), 15) + QStringLiteral("  ") +
         PadRight(QString::number(settings.ModuleOfInfoCenter), 20);
}

std::optional<AcceptedWeek> ReadAcceptedBlock(const QString& replyText) {
  if (!replyText.startsWith(calendar::kAcceptedToken)) return std::nullopt;
  const QString block = replyText.mid(calendar::kAcceptedToken.size());
  AcceptedWeek week;
  // Positions are 1-based. The start serial takes 1..11 and the end 12..22, the 2-character fields
  // follow from 23 to 30 and the location takes 31..50. Characters 51..70 are not read, and the
  // time of day takes up to 50 characters from 71.
  week.StartDate = text::ParseNumber(Mid(block, 1, 11));
  week.EndDate = text::ParseNumber(Mid(block, 12, 11));
  week.ClosingReport = text::ParseNumber(Mid(block, 23, 2));
  const double localWeek = text::ParseNumber(Mid(block, 25, 2));
  const auto month = text::ToInt16(text::ParseNumber(Mid(block, 27, 2)));
  week.InternationalWeek = text::ParseNumber(Mid(block, 29, 2));
  week.LocationName = Trim(Mid(block, 31, 20));
  week.timeOfDay = text::ParseNumber(Trim(Mid(block, 71, 50)));
  // The cast to int and the int16 month are only used after these range checks pass.
  if (!text::DateFromDayNumber(week.StartDate) || !text::DateFromDayNumber(week.EndDate)) return std::nullopt;
  if (localWeek < 1 || localWeek > 5 || !month || *month < 1 || *month > 12) return std::nullopt;
  if (week.timeOfDay < 0 || week.timeOfDay >= 1) return std::nullopt;
  week.LocalPeriodWeek = static_cast<int>(localWeek);
  week.LocalPeriodMonth = *month;
  return week;
}

std::optional<MapEntries> ReadMapFrame(const QString& replyText) {
  MapEntries entries;
  QString rest = replyText;
  bool afterRegistration = false;
  // Entries are taken 30 characters at a time after their prefix. An unprefixed chunk counts only
  // when it follows a registration: a registration prefix followed by two 30-character entries
  // gives two registrations.
  while (!Trim(rest).isEmpty()) {
    if (rest.startsWith(calendar::kConnectionMapPrefix)) {
      rest = rest.mid(calendar::kConnectionMapPrefix.size());
      entries.connectionMap.push_back(rest.left(30));
      afterRegistration = false;
    } else if (rest.startsWith(calendar::kRegistrationPrefix) || afterRegistration) {
      if (rest.startsWith(calendar::kRegistrationPrefix))
        rest = rest.mid(calendar::kRegistrationPrefix.size());
      entries.registrations.push_back(rest.left(30));
      afterRegistration = true;
    } else {
      return std::nullopt;
    }
    rest = rest.mid(30);
  }
  return entries;
}

bool DecodeCalendarParameterBlock(const QString& text, QDate& workingDate, database::CurrentPeriod& period) {
  if (!text.startsWith(kEndToken) || text.size() < kEndToken.size() + kBlockFields * kBlockFieldWidth) {
    return false;
  }
  // field(k) is 1-based: field 1 starts right after the token and field 35 at the token length
  // plus 680.
  const auto field = [&text](int k) {
    return text.mid(kEndToken.size() + kBlockFieldWidth * (k - 1), kBlockFieldWidth);
  };
  const auto working = SerialDate(field(1));
  const auto dayBefore = SerialDate(field(2));
  const auto nextClosing = SerialDate(field(3));
  const auto closing = text::ParseNumberStrict(Trim(field(4)));
  const auto instructionNumber = text::ParseNumberStrict(Trim(field(5)));
  const auto instruction = instructionNumber ? text::ToInt16(*instructionNumber) : std::nullopt;
  if (!working || !dayBefore || !nextClosing || !closing || !instruction) return false;

  std::array<QString, 5> groupCodes;
  std::array<QDate, 5> groupStarts;
  std::array<QDate, 5> groupEnds;
  std::array<QString, 5> previousCodes;
  std::array<QDate, 5> previousStarts;
  std::array<QDate, 5> previousEnds;
  // Fields 6–10 are the closing-group codes, 11–15 and 16–20 their week starts and ends, 21–25 the
  // previous-month codes, and 26–30 and 31–35 their starts and ends.
  for (int i = 0; i < 5; ++i) {
    groupCodes[i] = Trim(field(6 + i));
    previousCodes[i] = Trim(field(21 + i));
    const std::optional<QDate> dates[] = {SerialDate(field(11 + i)), SerialDate(field(16 + i)),
                                          SerialDate(field(26 + i)), SerialDate(field(31 + i))};
    for (const auto& date : dates) {
      if (!date) return false;
    }
    groupStarts[i] = *dates[0];
    groupEnds[i] = *dates[1];
    previousStarts[i] = *dates[2];
    previousEnds[i] = *dates[3];
  }
  // The current week's code names the year of the period tables: without it there is no current week.
  database::CurrentPeriod decoded = period;
  decoded.ClosingGroupPeriodCodes = groupCodes;
  // The check runs on a copy, so a code without a year leaves period unchanged.
  if (!database::CurrentWeekYear(decoded)) return false;

  // The outputs are written only from here, all together, once every check has passed.
  workingDate = *working;
  period.DayBeforeCurrentWeek = *dayBefore;
  period.NextClosingWeekEnd = *nextClosing;
  period.ClosingReport = *closing;
  period.InstructionToCloseReport = *instruction;
  period.ClosingGroupPeriodCodes = groupCodes;
  period.ClosingGroupWeekStarts = groupStarts;
  period.ClosingGroupWeekEnds = groupEnds;
  period.PreviousMonthPeriodCodes = previousCodes;
  period.PreviousMonthWeekStarts = previousStarts;
  period.PreviousMonthWeekEnds = previousEnds;
  return true;
}

}  // namespace si::dispatch
