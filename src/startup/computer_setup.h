#pragma once

#include <QString>

#include <utility>
#include <vector>

#include "dao/recordset.h"
#include "dao/result.h"
#include "dao/value.h"
#include "startup/process_values.h"

namespace dao {
class Database;
}

// Reading and writing the one ComputerSetup row of MainSI and MainLocalSI.
namespace si::startup {

using FieldValues = std::vector<std::pair<QString, dao::Value>>;

// Opens ComputerSetup in db, creating the table (and its index) once when it is missing. The error's
// description goes to lastErrorText when the open fails.
dao::Result<dao::Recordset> OpenComputerSetup(dao::Database& db, QString* lastErrorText = nullptr);

// Settings from the first row of the local settings: texts trimmed; LocalComputerName follows the
// station's name in upper case, whatever the row holds.
void TakeLocalSettings(const dao::Recordset& rs, const QString& computerName, ServerSettings& settings);
// The seven settings a login takes from the settings database's row (texts trimmed).
void TakeLoginSettings(const dao::Recordset& rs, ServerSettings& settings);

// Adds a row (AddNew) or edits the current one (Edit), sets the fields and saves.
enum class RowWrite { AddNew, Edit };
dao::Status WriteRow(dao::Recordset& rs, RowWrite how, const FieldValues& fields);

// The default row of an empty local settings table.
FieldValues LocalDefaultRow();
// The server's first row in MainSI and the station's own row in MainLocalSI at a first installation.
FieldValues ServerFirstRow(const QString& loginPassword);
FieldValues LocalFirstRow(const QString& loginPassword, const ServerSettings& settings);
// The default row EnsureMasterComputerSetup writes into an empty MainSI table.
FieldValues MasterDefaultRow(const QString& loginPassword);

}  // namespace si::startup
