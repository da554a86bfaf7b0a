/*
 * Creates three settings tables by executing fixed SQL texts. Only ComputerSetup gets an index,
 * and the confirmation-number table takes its full name from the caller.
 */
#include "database/layouts/settings_tables.h"

namespace si::database {

// The table and its index share the name ComputerSetup. If the index statement fails, its error is
// returned and the table stays created.
dao::Status CreateComputerSetupTable(dao::Database& db) {
  dao::Status created = db.execute(QStringLiteral(
      "CREATE TABLE ComputerSetup (ComputerSetupCalender Integer, MasterCalenderTCPIP TEXT(15), "
      "ClosingCalender Integer, RemoteTCPIPPassword Text(12), ModuleOfInfoCenter Integer, "
      "PasswordMainFile Text(24), ShowMasterServer Integer, PasswordLama Text(24), LocalComputerName "
      "Text(20), LocalLoginPassword Text(20), PasswordWorksheet Text(24), AutoLoginPassword Text(20), "
      "LocationName Text(20))"));
  if (!created) return created;
  return db.execute(QStringLiteral("CREATE INDEX ComputerSetup ON ComputerSetup (ComputerSetupCalender); "));
}

// This is a single statement, so the status returned is that of CREATE TABLE, with no index step
// that could fail separately.
dao::Status CreateCurrentDateParameterTable(dao::Database& db) {
  return db.execute(QStringLiteral(
      "CREATE TABLE CurrentDateParameter (StartDate Date, EndDate Date, ClosingReport Integer, "
      "LocalPeriodWeek Integer, LocalPeriodMonth Integer, InternationalWeek Integer)"));
}

// tableName is placed into the SQL text unquoted. ConfirmNumber is a Single, the same type
// InvoiceLogLayout gives ServerConfirmNumber.
dao::Status CreateConfirmNumberTable(dao::Database& db, const QString& tableName) {
  return db.execute(QStringLiteral("CREATE TABLE ") + tableName +
                    QStringLiteral(" (DateGetConfirm datetime, ConfirmNumber Single) "));
}

}  // namespace si::database
