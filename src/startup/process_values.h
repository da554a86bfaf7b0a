#pragma once

#include <QString>

#include <array>

#include "calendar/computer_setup.h"
#include "net/module_map.h"

// The process-wide values of the start-up, the login and the main window. One instance of each lives in
// the application's ServerContext; operations take them by reference.
namespace si::startup {

// The server master's port by ModuleNumber (index 0..12; entry 12 stays 0).
using InfoCenterPortTable = std::array<quint16, net::kModuleCount>;
inline InfoCenterPortTable InitInfoCenterPorts() {
  return net::kInfoCenterPortTable;
}

// The module whose server master this process runs (port 21768).
inline constexpr int kOwnInfoCenterModule = net::kThisModule;

// The station's role in ComputerSetupCalender.
enum Role : qint16 { kRoleNotSet = 0, kRoleWorkStation = 1, kRoleServer = 2 };

// The ten printer and form names of the local settings; nothing else in the server reads them.
struct PrinterNames {
  QString PrinterDeviceName;
  QString SalesInvoiceFormName;
  QString TaxInvoiceFormName;
  QString SalesReturnFormName;
  QString TaxReturnFormName;
  QString CriticalPrinterDeviceName;
  QString WriteOffFormName;
  QString SampleFormName;
  QString NonHistorySalesReturnFormName;
  QString NonHistorySalesReturnTaxFormName;
};

// The settings named after the ComputerSetup fields they come from (the local settings at start, the
// settings database after a login and at every load of the server master). The server master and the
// handshake work on the computer-setup part of the same object.
struct ServerSettings : calendar::ComputerSetupSettings {
  ServerSettings() { ModuleOfInfoCenter = 1; }
  QString PasswordWorksheet;  // the password reminder
  QString LocalComputerName;
  QString LocalLoginPassword;
  PrinterNames printers;
};

// Who this process is: fixed by the startup procedure.
struct StationIdentity {
  bool IsWindowsNT = true;  // this platform counts as the NT family
  QString ComputerName;     // at most 7 characters without surrounding blanks
  QString SiteCode;         // as the system library hands it out (untrimmed)
  QString VersionField;     // exactly 20 characters
  QString programFilePath;  // the running program's full file name
  // The auto-start setting takes effect on this platform (an XDG autostart entry on Linux).
  bool AutoStartTakesEffect = true;

  // The version the windows show: the VersionField without its SiteCode, blanks trimmed.
  QString VersionText() const { return VersionField.mid(SiteCode.trimmed().size()).trimmed(); }
};

// Flags of the start-up, the login panel and the main window.
struct StartupFlags {
  bool ForceRecalculation = false;
  // Set before a start-up that must connect to the server master; the handshake clears it.
  bool MasterHandshakePending = true;
  bool PasswordChangeAllowed = true;
  int FirstInstallationMode = 0;  // 1 while the login panel shows the first-installation layout
  bool ExitSkipFlag = false;
  int CalendarDialogResult = 0;  // 0 calendar window open, 1 saved, 5 left with Exit
  InfoCenterPortTable InfoCenterPorts{};
  int LastErrorNumber = 0;
  QString LastErrorText;
};

}  // namespace si::startup
