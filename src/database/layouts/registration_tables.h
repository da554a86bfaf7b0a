#pragma once

#include <QString>

#include "dao/database.h"

// The module map and the work-station registrations of MainSI, created by SQL statements ("Integer" is
// the 32-bit Long; text columns accept a zero-length text).
// - ConnectionMap<SiteCode>: TCPIP Text(15), TCPEncript Text(24), LinkNumber; index "NDex" on
//   LinkNumber. Twelve rows, row i in stored order being module i.
// - ComputerRegistration: ComputerTCPIP Text(15), ComputerPassword Text(12); index "NDex" on
//   ComputerTCPIP. Both texts are stored trimmed and followed by one blank; readers trim them.
namespace si::database {

inline const QString kComputerRegistrationTable = QStringLiteral("ComputerRegistration");

// `tableName` is the full name, "ConnectionMap" followed by the trimmed SiteCode.
dao::Status CreateConnectionMapTable(dao::Database& db, const QString& tableName);

enum class RegistrationTableForm {
  Setup,      // the computer setup's table: two columns and the index NDex
  Handshake,  // made by the server-master handshake when the table is missing: a third column
              // ModuleOfInfoCenter (never written) and no index
};
dao::Status CreateStationRegistrationTable(dao::Database& db,
                                           RegistrationTableForm form = RegistrationTableForm::Setup);

// The stored form of a registered identity or password: trimmed, then one blank.
QString RegistrationFieldText(const QString& typed);

}  // namespace si::database
