/*
 * Implements the statistics preparation's four upgrade hooks, each by running its matching
 * statistics member on the named table of the history file and handing any failure back as the
 * returned Status.
 */
#include "schema/sales_data_upgrades.h"

#include "schema/members.h"

namespace si::schema {

namespace {

// Unlike the Run helpers of the other files, this one logs nothing and passes the error to the
// caller. Every successful outcome, whichever it is, becomes an empty Status.
dao::Status Run(dao::Database& db, const QString& table, const UpgradeMember& member) {
  dao::Result<UpgradeOutcome> outcome = RunUpgrade(db, table, member);
  if (!outcome) return outcome.error();
  return {};
}

}  // namespace

dao::Status SalesDataUpgrades::AddBonusColumnsToSalesDataPeriod(dao::Database& historyDb,
                                                                const QString& table) {
  return Run(historyDb, table, BonusColumnsPeriodMember());
}

dao::Status SalesDataUpgrades::AddOtherFixDiscountColumnsToSalesDataPeriod(dao::Database& historyDb,
                                                                           const QString& table) {
  return Run(historyDb, table, OtherFixDiscountColumnsPeriodMember());
}

dao::Status SalesDataUpgrades::AddBonusColumnsToSalesDataYear(dao::Database& historyDb,
                                                              const QString& table) {
  return Run(historyDb, table, BonusColumnsYearMember());
}

dao::Status SalesDataUpgrades::AddOtherFixDiscountColumnsToSalesDataYear(dao::Database& historyDb,
                                                                         const QString& table) {
  return Run(historyDb, table, OtherFixDiscountColumnsYearMember());
}

}  // namespace si::schema
