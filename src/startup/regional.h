#pragma once

// The server formats numbers and dates in code with fixed regional rules (day-first dates, "," decimal,
// "." thousands on screen; text/display_format.h), whatever the user's own settings say. So the
// start-up's forcing of the regional settings and the import's check of them have nothing to change,
// and no restart is ever asked for.
namespace si::startup {

inline void EnforceRegionalSettings() {}
inline void CheckRegionalSettings() {}

}  // namespace si::startup
