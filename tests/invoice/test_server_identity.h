#pragma once

#include "database/current_period.h"

// What the end-to-end test server and its clients agree on.
namespace si::invoice::testing {

inline constexpr char kServerVersion[] = "SISERVER 1.0.0";
inline constexpr char kServerPassword[] = "Pass-5x";
inline constexpr char kServerSiteCode[] = "TST";
inline constexpr char kServerLoginPassword[] = "pw";
inline constexpr double kServerWorkingDate = 45357;  // 5 March 2024

// Week 2 of period month 3 of 2024.
inline database::CurrentPeriod ServerPeriod() {
  database::CurrentPeriod period;
  period.LocalPeriodWeek = 2;
  period.LocalPeriodMonth = 3;
  period.ClosingGroupPeriodCodes = {QStringLiteral("20240301"), QStringLiteral("20240302"), QString(),
                                    QString(), QString()};
  return period;
}

}  // namespace si::invoice::testing
