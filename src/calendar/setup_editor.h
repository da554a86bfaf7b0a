#pragma once

#include <QString>
#include <QStringList>

#include <array>

#include "calendar/computer_setup.h"
#include "database/open_protocol.h"

namespace si::platform {
class Prompter;
}

// The computer-setup side of the calendar window without its widgets: this station's role, the
// info-center's address and module, the login password towards it, the location, the login bypass,
// the registered work-stations and the module map. The texts mirror the window's boxes; the
// operations are the window's handlers.
namespace si::calendar {

inline constexpr int kModuleCount = 12;
inline constexpr int kStationNameLimit = 14;  // the stored name carries a trailing blank in Text(15)

// The entries of the info-center module list, by ModuleNumber.
const std::array<QString, kModuleCount>& ModuleListEntries();

struct SetupBoxes {
  QString address = QStringLiteral("192.168.0.1");  // Text1
  QString loginPassword;                            // Text3
  QString location = QStringLiteral("VAVUDEV");     // Text7
  QString stationName = QStringLiteral("qov");      // Text2
  QString stationPassword;                          // Text4
  int module = -1;                                  // Combo2's entry, -1 none
  int role = 0;                                     // option chosen: 1 work-station, 2 server
  bool weeklyClosing = false;                       // Check2
  bool bypassLogin = false;                         // Check11
  std::array<QString, kModuleCount> mapAddress;     // Text5(i)
  std::array<QString, kModuleCount> mapPassword;    // Text6(i)
  QStringList stations;                             // Combo1, names as stored
  QStringList stationPasswords;                     // as stored, by position
  int chosenStation = -1;
};

class SetupEditor {
 public:
  SetupEditor(database::OpenProtocol& protocol, platform::Prompter& prompter, ComputerSetupSettings& settings,
              bool firstInstallation);

  SetupBoxes& boxes() { return boxes_; }

  // The window's load: the module list, the setup row into the boxes and the settings, the role.
  void loadFields();
  void loadRegisteredStations();
  void loadModuleMap();

  void chooseServerRole();       // Option1
  void chooseWorkStationRole();  // Option2
  void setBypassLogin(bool ticked);
  void setWeeklyClosing(bool ticked);
  // The info-center module list keeps Inventory, this server and General Ledger; any other module
  // falls back to Inventory.
  void chooseModule(int module);
  void chooseStation(int index);
  void leaveAddress();
  void leaveLoginPassword();
  void leaveLocation();
  void addStation();
  void removeStation();
  // Save-Exit: the module map, the setup row of MainSI and of MainLocalSI.
  void save();

 private:
  void runRoleHandler(int role);

  database::OpenProtocol& protocol_;
  platform::Prompter& prompter_;
  ComputerSetupSettings& settings_;
  bool firstInstallation_;
  SetupBoxes boxes_;
};

}  // namespace si::calendar
