#pragma once

#include <QDate>

#include "dao/database.h"

namespace si::database {
struct CurrentPeriod;
class OpenProtocol;
}  // namespace si::database
namespace si::platform {
class BusinessClock;
class WaitWindow;
}  // namespace si::platform

// The upgrades at the end of every server-master handshake, over the current week's yearly history
// file: the current week's invoice logs gain the columns older versions lacked, the file's gross sales
// are recalculated once, and every header log of the file gets UserID and CallsBy with no empty cell.
namespace si::schema {

struct PeriodUpgradeContext {
  database::OpenProtocol& protocol;
  const database::CurrentPeriod& period;
  const QDate& workingDate;
  platform::BusinessClock& clock;
  bool& forceRecalculation;
  platform::WaitWindow* wait = nullptr;
};

// In this order: the nine log members, the gross-sales recalculation, AddSecondDateToHeaderLog and
// AddUserIdCallsByToHeaderLogs. Works through a handle of its own on the history file (never creating
// it); without a current week nothing is done. Every failure is logged and ends that step only.
void UpgradePeriodTables(PeriodUpgradeContext& context);

// AddUserIdCallsByToHeaderLogs over an open history file: every header log, of any week.
void AddUserIdCallsByToHeaderLogs(dao::Database& history, platform::WaitWindow* wait);

}  // namespace si::schema
