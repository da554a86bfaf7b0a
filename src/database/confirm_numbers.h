#pragma once

#include <QString>

#include "dao/database.h"
#include "dao/result.h"

namespace si::database {

// Server confirmation numbers: one counter for every accepted transaction of both connection families,
// kept in the one row of ConfirmNumberTRN<SiteCode> in SvrSumSI. Numbers run 1..999999, then 1 again;
// the initial row holds 0, which is never handed out.
inline constexpr int kLastConfirmNumber = 999999;

// Takes the next number: the table is created when missing (once), the initial row added when empty,
// the first row advanced and stamped with the working date. Callers run it inside their posting's
// transaction after every check, so a refused or failed posting hands out no number.
dao::Result<int> NextConfirmNumber(dao::Database& summaryDb, const QString& siteSuffix, double workingDate);

// The number the counter hands out after `number` (1 again after the last).
int FollowingConfirmNumber(int number);

// "C/SI/" and the number in seven digits: 42 -> "C/SI/0000042".
QString ConfirmNumberText(int number);
// The station's name, "/SI/" and the seven digits, cut to its last 20 characters.
QString StationConfirmNumberText(const QString& computerName, int number);

}  // namespace si::database
