#pragma once

#include "dao/database.h"

namespace si::platform {
class Prompter;
}

// The checks of the whole edited calendar before Save-Exit, over every working copy tmpYear<yyyy> of
// MainSI (not only the year shown). Each stops at the first period month that fails.
namespace si::calendar {

// Every period month with weeks ends with a closing week; else shows "Last week of each period must
// be set to 'Closing-Week'." and returns false.
bool ValidateClosingWeeks(dao::Database& mainSI, platform::Prompter& prompter);

// Every period month has no week or at least four. Shows nothing.
bool ValidateWeeksPerPeriod(dao::Database& mainSI);

}  // namespace si::calendar
