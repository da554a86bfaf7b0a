/*
 * Reads and writes rows of the computer-setup table. OpenComputerSetup opens the table, letting
 * openOrCreate build it with CreateComputerSetupTable when it is absent. The Take functions copy
 * the current row's fields into ServerSettings, turning unreadable fields into an empty text or 0
 * instead of failing. The row builders produce FieldValues for WriteRow, which adds or edits the
 * current row and writes all the given fields in one update.
 */
#include "startup/computer_setup.h"

#include "dao/database.h"
#include "dao/open_or_create.h"
#include "database/layouts/settings_tables.h"

namespace si::startup {

namespace {

// A failed read yields an empty string; trimming makes the single-blank defaults written below
// read back as empty.
QString Text(const dao::Recordset& rs, const QString& field) {
  const auto value = rs.value(field);
  return value.ok() ? value->toTextOr().trimmed() : QString();
}

qint16 Int16(const dao::Recordset& rs, const QString& field) {
  const auto value = rs.value(field);
  // The long value is narrowed to qint16, and a failed read gives 0.
  return value.ok() ? static_cast<qint16>(value->toLongOr(0)) : qint16{0};
}

dao::Value T(const QString& text) {
  return dao::Value::text(text);
}
dao::Value N(qint64 number) {
  return dao::Value::lng(number);
}

}  // namespace

dao::Result<dao::Recordset> OpenComputerSetup(dao::Database& db, QString* lastErrorText) {
  // lastErrorText is passed through to openOrCreate unchanged.
  return dao::openOrCreate(
      db, database::kComputerSetupTable, [&db] { return database::CreateComputerSetupTable(db); },
      lastErrorText);
}

void TakeLocalSettings(const dao::Recordset& rs, const QString& computerName, ServerSettings& settings) {
  settings.ComputerSetupCalender = Int16(rs, QStringLiteral("ComputerSetupCalender"));
  settings.MasterCalenderTCPIP = Text(rs, QStringLiteral("MasterCalenderTCPIP"));
  settings.ClosingCalender = Int16(rs, QStringLiteral("ClosingCalender"));
  settings.RemoteTCPIPPassword = Text(rs, QStringLiteral("RemoteTCPIPPassword"));
  settings.ShowMasterServer = Int16(rs, QStringLiteral("ShowMasterServer"));
  settings.ModuleOfInfoCenter = Int16(rs, QStringLiteral("ModuleOfInfoCenter"));
  settings.PasswordWorksheet = Text(rs, QStringLiteral("PasswordWorksheet"));
  settings.AutoLoginPassword = Text(rs, QStringLiteral("AutoLoginPassword"));
  // The computer name comes from the caller, upper-cased, not from the row.
  settings.LocalComputerName = computerName.toUpper();
  settings.LocalLoginPassword = Text(rs, QStringLiteral("LocalLoginPassword"));
}

// Leaves the worksheet password and the local name and password of settings as they were.
void TakeLoginSettings(const dao::Recordset& rs, ServerSettings& settings) {
  settings.ComputerSetupCalender = Int16(rs, QStringLiteral("ComputerSetupCalender"));
  settings.MasterCalenderTCPIP = Text(rs, QStringLiteral("MasterCalenderTCPIP"));
  settings.ClosingCalender = Int16(rs, QStringLiteral("ClosingCalender"));
  settings.RemoteTCPIPPassword = Text(rs, QStringLiteral("RemoteTCPIPPassword"));
  settings.ModuleOfInfoCenter = Int16(rs, QStringLiteral("ModuleOfInfoCenter"));
  settings.ShowMasterServer = Int16(rs, QStringLiteral("ShowMasterServer"));
  settings.AutoLoginPassword = Text(rs, QStringLiteral("AutoLoginPassword"));
}

dao::Status WriteRow(dao::Recordset& rs, RowWrite how, const FieldValues& fields) {
  // Edit acts on the row the recordset currently stands on.
  dao::Status started = how == RowWrite::AddNew ? rs.addNew() : rs.edit();
  if (!started.ok()) return started;
  for (const auto& [name, value] : fields) {
    if (dao::Status set = rs.setValue(name, value); !set.ok()) {
      // The update is cancelled so the recordset is not left in edit mode with part of the fields
      // set; the failing set's status is returned.
      rs.cancelUpdate();
      return set;
    }
  }
  return rs.update();
}

FieldValues LocalDefaultRow() {
  // Role kRoleNotSet; some text fields are empty and others a single blank, and Text trims both to
  // empty when they are read.
  return {{QStringLiteral("ComputerSetupCalender"), N(kRoleNotSet)},
          {QStringLiteral("MasterCalenderTCPIP"), T(QString())},
          {QStringLiteral("ClosingCalender"), N(0)},
          {QStringLiteral("RemoteTCPIPPassword"), T(QString())},
          {QStringLiteral("ShowMasterServer"), N(0)},
          {QStringLiteral("ModuleOfInfoCenter"), N(1)},
          {QStringLiteral("PasswordWorksheet"), T(QString())},
          {QStringLiteral("AutoLoginPassword"), T(QStringLiteral(" "))},
          {QStringLiteral("LocalComputerName"), T(QStringLiteral(" "))},
          {QStringLiteral("LocalLoginPassword"), T(QStringLiteral(" "))}};
}

FieldValues ServerFirstRow(const QString& loginPassword) {
  // Unlike the local rows, this one also writes PasswordMainFile, PasswordLama and LocationName,
  // none of which the Take functions read.
  return {{QStringLiteral("ComputerSetupCalender"), N(kRoleServer)},
          {QStringLiteral("MasterCalenderTCPIP"), T(QStringLiteral("192.168.0.1"))},
          {QStringLiteral("ClosingCalender"), N(0)},
          {QStringLiteral("RemoteTCPIPPassword"), T(QStringLiteral(" "))},
          {QStringLiteral("ModuleOfInfoCenter"), N(1)},
          {QStringLiteral("PasswordMainFile"), T(loginPassword)},
          {QStringLiteral("ShowMasterServer"), N(0)},
          {QStringLiteral("AutoLoginPassword"), T(QStringLiteral(" "))},
          {QStringLiteral("PasswordLama"), T(QStringLiteral(" "))},
          {QStringLiteral("LocationName"), T(QStringLiteral("Vavudev"))}};
}

FieldValues LocalFirstRow(const QString& loginPassword, const ServerSettings& settings) {
  // Carries the login password into AutoLoginPassword as well, and copies the local name and
  // password from settings.
  return {{QStringLiteral("ComputerSetupCalender"), N(kRoleServer)},
          {QStringLiteral("MasterCalenderTCPIP"), T(QStringLiteral("192.168.0.1"))},
          {QStringLiteral("ClosingCalender"), N(0)},
          {QStringLiteral("RemoteTCPIPPassword"), T(QStringLiteral(" "))},
          {QStringLiteral("ModuleOfInfoCenter"), N(1)},
          {QStringLiteral("PasswordMainFile"), T(loginPassword)},
          {QStringLiteral("ShowMasterServer"), N(0)},
          {QStringLiteral("AutoLoginPassword"), T(loginPassword)},
          {QStringLiteral("PasswordLama"), T(QString())},
          {QStringLiteral("LocalComputerName"), T(settings.LocalComputerName)},
          {QStringLiteral("LocalLoginPassword"), T(settings.LocalLoginPassword)}};
}

FieldValues MasterDefaultRow(const QString& loginPassword) {
  // The login password goes into PasswordLama here, while the role stays kRoleNotSet.
  return {{QStringLiteral("ComputerSetupCalender"), N(kRoleNotSet)},
          {QStringLiteral("MasterCalenderTCPIP"), T(QStringLiteral(" "))},
          {QStringLiteral("ClosingCalender"), N(0)},
          {QStringLiteral("RemoteTCPIPPassword"), T(QStringLiteral(" "))},
          {QStringLiteral("ShowMasterServer"), N(0)},
          {QStringLiteral("AutoLoginPassword"), T(QStringLiteral(" "))},
          {QStringLiteral("PasswordLama"), T(loginPassword)},
          {QStringLiteral("LocalComputerName"), T(QStringLiteral(" "))},
          {QStringLiteral("LocalLoginPassword"), T(QStringLiteral(" "))}};
}

}  // namespace si::startup
