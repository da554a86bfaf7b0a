/*
 * Opens MainSI and its ComputerSetup table through the protocol for the calendar's setup handlers.
 * When MainSI does not open, a warning is logged, a critical "Illegal procedure encountered !"
 * notice is shown and nullopt is returned. The table is created once when it does not open; if it
 * still fails, the setup recordset stays default-constructed, so callers check isOpen.
 */
#include "calendar/setup_handles.h"

#include "calendar/log.h"
#include "database/layouts/settings_tables.h"
#include "database/openers.h"
#include "platform/prompter.h"

namespace si::calendar {

std::optional<SetupHandles> OpenMasterComputerSetup(database::OpenProtocol& protocol,
                                                    platform::Prompter& prompter) {
  auto opened = protocol.Open(database::FileOpeners::MainSI());
  if (!opened) {
    qCWarning(lcCalendar) << "MainSI does not open:" << opened.error().description;
    platform::Prompt prompt;
    prompt.text = QStringLiteral("Illegal procedure encountered !");
    prompt.icon = platform::Icon::Critical;
    prompter.notify(prompt);
    return std::nullopt;
  }
  SetupHandles handles{*opened, {}};
  auto table = handles.mainSI.openRecordset(database::kComputerSetupTable);
  if (!table) {
    // One creation; a table that still does not open leaves the setup handle closed.
    (void)database::CreateComputerSetupTable(handles.mainSI);
    table = handles.mainSI.openRecordset(database::kComputerSetupTable);
  }
  if (table) {
    handles.setup = *table;
  } else {
    qCWarning(lcCalendar) << "ComputerSetup does not open:" << table.error().description;
  }
  return handles;
}

}  // namespace si::calendar
