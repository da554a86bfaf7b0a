#pragma once

#include <QDate>
#include <QString>

#include "dao/result.h"

namespace dao {
class Database;
}

// What the first-installation and calendar windows would do, done without windows for an unattended
// station (the command line's --install-server and --default-calendar).
namespace si::startup {

struct StartupContext;

// The loopback address a server that is its own info-center reaches its server master on.
inline const QString kLoopbackAddress = QStringLiteral("127.0.0.1");
// RemoteTCPIPPassword holds 12 characters.
inline constexpr int kMaxConnectionPasswordLength = 12;

// After a first installation as server: makes this station its own info-center on 127.0.0.1 with the
// login bypassed. Both ComputerSetup rows take module 5, the loopback address, password as the
// password this server presents, the bypass and password as the stored login password; ConnectionMap
// gets its twelve rows, row 5 being this server at 127.0.0.1 with password as its connection password.
dao::Status MakeOwnInfoCenter(StartupContext& ctx, const QString& password);

// Whether MainSI holds a calendar table with at least one row for year.
bool HasCalendar(dao::Database& mainDb, int year);

// --default-calendar: when this server is its own info-center (module 5 at the address of its server
// master), writes the default calendar of every year whose table the current-week look-up needs for
// the working day and MainSI lacks or holds without an assigned week (see calendar::LookupYears and
// calendar::WriteDefaultCalendar); that includes the year of the calendar check (CalendarYear).
void EnsureDefaultCalendar(StartupContext& ctx);

}  // namespace si::startup
