#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

#include "calendar/computer_setup.h"
#include "database/current_period.h"

// The texts of the handshake with a server master, as this server's side writes and reads them.
namespace si::dispatch {

// "(SERVERINVENTORY)", the info-center address and the password (15 each, trimmed), two blanks (mode
// 0: the master checks the password against its map entry of the module) and the info-center module
// number in 20: 69 characters.
QString IdentificationPayload(const calendar::ComputerSetupSettings& settings);

// The AcceptedBlock as this side reads it (the text after "@ACCEPTED@").
struct AcceptedWeek {
  double StartDate = 0;  // day serials
  double EndDate = 0;
  double ClosingReport = 0;
  int LocalPeriodWeek = 0;
  qint16 LocalPeriodMonth = 0;
  double InternationalWeek = 0;
  QString LocationName;  // trimmed
  double timeOfDay = 0;  // fraction of a day
};
// The week of an AcceptedBlock reply text (starting with "@ACCEPTED@"); nullopt when a field cannot be
// a week: dates outside the calendar's range, a local week outside 1..5, a period month outside 1..12,
// a time of day outside [0, 1).
std::optional<AcceptedWeek> ReadAcceptedBlock(const QString& replyText);

// Entries of the connection-map and registration frames: 30 characters each (address or identity in
// 15, password in 15), in frame order.
struct MapEntries {
  std::vector<QString> connectionMap;
  std::vector<QString> registrations;
};
// nullopt when the frame holds text that is no entry. A registration entry may come without its prefix.
std::optional<MapEntries> ReadMapFrame(const QString& replyText);

// Decodes the CalendarParameterBlock (the text from "@@ENDCONNECTIONMAP@@" on) into the working date
// and the period's closing-week dates, closing mark, closing instruction and the six lists. The block is
// checked whole first: a short block, a field that cannot be read as its number or date, or a current
// local week (already in period) outside 1..5 or without a year in its closing-group code changes
// nothing and gives false.
bool DecodeCalendarParameterBlock(const QString& text, QDate& workingDate, database::CurrentPeriod& period);

}  // namespace si::dispatch
