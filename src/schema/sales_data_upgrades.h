#pragma once

#include "statistics/table_preparation.h"

// The statistics tables of the current week and year brought up to the newest measure columns, for the
// statistics preparation at the end of every server-master handshake.
namespace si::schema {

class SalesDataUpgrades : public statistics::SalesDataTableUpgrades {
 public:
  dao::Status AddBonusColumnsToSalesDataPeriod(dao::Database& historyDb, const QString& table) override;
  dao::Status AddOtherFixDiscountColumnsToSalesDataPeriod(dao::Database& historyDb,
                                                          const QString& table) override;
  dao::Status AddBonusColumnsToSalesDataYear(dao::Database& historyDb, const QString& table) override;
  dao::Status AddOtherFixDiscountColumnsToSalesDataYear(dao::Database& historyDb,
                                                        const QString& table) override;
};

}  // namespace si::schema
