#pragma once

#include <QDate>
#include <QString>

#include "database/current_period.h"
#include "database/layouts/closing_status.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "net/module_map.h"
#include "startup/process_values.h"

namespace si::platform {
class BusinessClock;
class Prompter;
class SettingsStore;
}  // namespace si::platform

namespace si::startup {

// What the start-up, the login and the main window work on: the process-wide values and services,
// owned by the application (or a test) and lent by reference.
struct StartupContext {
  platform::Prompter& prompter;
  platform::SettingsStore& registry;
  platform::BusinessClock& clock;
  database::OpenProtocol& protocol;
  database::FileOpeners& openers;
  database::CurrentPeriod& period;
  database::ClosingStatus& closing;
  QDate& workingDate;
  net::ModuleMap& moduleMap;
  ServerSettings& settings;
  StationIdentity& identity;
  StartupFlags& flags;

  QString programFolder() const { return protocol.programFolder(); }
  // The WorkingDate as a date; before any is set, the computer's date.
  QDate workingDay() const;
  database::PasswordState& passwords() { return protocol.passwords(); }
  // The trimmed SiteCode, as file and table names use it.
  QString siteSuffix() const { return protocol.siteSuffix(); }
};

}  // namespace si::startup
