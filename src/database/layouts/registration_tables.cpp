/*
 * Creates the module map and the station registration table with literal CREATE TABLE and CREATE
 * INDEX statements run through db.execute, and produces the stored text form of registration
 * fields.
 */
#include "database/layouts/registration_tables.h"

namespace si::database {

// The index statement runs only after the table statement succeeds. A failing index statement
// returns its error and leaves the table stored without NDex.
dao::Status CreateConnectionMapTable(dao::Database& db, const QString& tableName) {
  dao::Status created =
      db.execute(QStringLiteral("CREATE TABLE ") + tableName +
                 QStringLiteral(" (TCPIP Text(15), TCPEncript TEXT(24), LinkNumber Integer)"));
  if (!created) return created;
  return db.execute(QStringLiteral("CREATE INDEX NDex ON ") + tableName + QStringLiteral(" (LinkNumber); "));
}

dao::Status CreateStationRegistrationTable(dao::Database& db, RegistrationTableForm form) {
  // The Handshake form is one statement, so its status is that of CREATE TABLE alone.
  if (form == RegistrationTableForm::Handshake) {
    return db.execute(QStringLiteral(
        "CREATE TABLE ComputerRegistration (ComputerTCPIP Text(15), ComputerPassword Text(12), "
        "ModuleOfInfoCenter Integer)"));
  }
  dao::Status created = db.execute(QStringLiteral(
      "CREATE TABLE ComputerRegistration (ComputerTCPIP Text(15), ComputerPassword Text(12))"));
  if (!created) return created;
  return db.execute(QStringLiteral("CREATE INDEX NDex ON ComputerRegistration (ComputerTCPIP);"));
}

// Example: "  abc  " becomes "abc ", and "abc" also becomes "abc ". Any amount of surrounding
// whitespace collapses to exactly one trailing blank.
QString RegistrationFieldText(const QString& typed) {
  return typed.trimmed() + QLatin1Char(' ');
}

}  // namespace si::database
