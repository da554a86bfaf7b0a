#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include <optional>

#include "database/current_period.h"

// The texts of the server-master service: the requests it reads and the replies it builds. Texts are
// wire characters (one per byte); positions are 1-based as the protocol counts them.
namespace si::calendar {

inline const QString kAcceptedToken = QStringLiteral("@ACCEPTED@");
inline const QString kIdentityRefusal =
    QStringLiteral("@@ERROR@@Check your Computer-Identity or TCP/IP or Password !");
inline const QString kPasswordRefusal = QStringLiteral("@@ERROR@@Check your Computer Password");
inline const QString kCalendarRefusal =
    QStringLiteral("@@ERROR@@Please inform Your INFO-CENTER to Setup your Local Calender !");
inline const QString kInfoCenterAccepted = QStringLiteral("@@InfoCenterAccepted@@");
inline const QString kGetConnectionMap = QStringLiteral("@@GETCONNECTIONMAP@@");
inline const QString kConnectionMapPrefix = QStringLiteral("(SERVERMASTER)@@CONNECTIONMAP@@");
inline const QString kRegistrationPrefix = QStringLiteral("(SERVERMASTER)@@COMPUTERREGISTRATION@@");
inline const QString kEndConnectionMapPrefix = QStringLiteral("(SERVERMASTER)@@ENDCONNECTIONMAP@@");

// What a station request says of its sender: characters 1-15 address, 16-30 password, 31-32 mode,
// 33-52 ModuleNumber (each trimmed; numbers read as the wire reads them, no number = 0).
struct StationPrefix {
  QString address;
  QString password;
  qint16 mode = 0;  // 0: module password check, 1: registered work-station check, other: no check
  // The module named; nullopt when it is outside 0..12 (no module has that number).
  std::optional<int> module;
};
StationPrefix ReadStationPrefix(const QString& text);

// A ModuleNumber field: the number of the trimmed text (0 when none), nullopt outside 0..12 or when it
// is not a whole number.
std::optional<int> ReadModuleNumber(const QString& field);

// "@ACCEPTED@", the week's first and last day (day serials, 11 each), the closing mark (" 1"/" 0"),
// local week, period month and week of the year (two digits each), the location (20), the working
// date (20) and the time of day as a fraction of a day (50): 130 characters while the closing mark has
// one digit. The time counts whole seconds.
QString AcceptedBlock(const database::CurrentPeriod& period, const QString& locationName,
                      const QDate& workingDate, const QTime& timeOfDay);

// "(SERVERMASTER)@@ENDCONNECTIONMAP@@" and 35 fields of 20: working date, the day before the week,
// the end of the next closing week, the closing mark, the closing instruction (numbers with their
// leading blank), then the closing group's five codes, starts and ends and the previous month's five
// codes, starts and ends (dates as trimmed day serials; an empty entry gives a blank code and 0).
// 734 characters.
QString CalendarParameterBlock(const QDate& workingDate, const database::CurrentPeriod& period);

// One entry of the connection-map frame (61 characters) and of the registration frame (68).
QString ConnectionMapEntry(const QString& address, const QString& password);
QString RegistrationEntry(const QString& identity, const QString& password);

}  // namespace si::calendar
