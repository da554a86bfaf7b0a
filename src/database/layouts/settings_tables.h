#pragma once

#include <QString>

#include "dao/database.h"

// One-row tables created by SQL statements, whose texts are kept as they have always been. In these
// tables "Integer" is the 32-bit Long, and their text columns accept a zero-length text.
// - ComputerSetup (MainSI and MainLocalSI): the station's role, the server master's address and module,
//   the stored passwords, the login bypass and the location name; index "ComputerSetup".
// - CurrentDateParameter (SvrSumSI): the current week as the server master last reported it; no index.
// - ConfirmNumberTRN<SiteCode> (SvrSumSI): the confirmation-number counter; no index.
namespace si::database {

inline const QString kComputerSetupTable = QStringLiteral("ComputerSetup");
inline const QString kCurrentDateParameterTable = QStringLiteral("CurrentDateParameter");

// Creates ComputerSetup and then its index; when the table statement fails the index is not tried.
dao::Status CreateComputerSetupTable(dao::Database& db);
dao::Status CreateCurrentDateParameterTable(dao::Database& db);
// `tableName` is the full name, "ConfirmNumberTRN" followed by the trimmed SiteCode.
dao::Status CreateConfirmNumberTable(dao::Database& db, const QString& tableName);

}  // namespace si::database
