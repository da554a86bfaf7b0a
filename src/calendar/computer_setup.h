#pragma once

#include <QString>

#include "dao/database.h"
#include "dao/result.h"
#include "database/open_protocol.h"
#include "net/module_map.h"

namespace si::platform {
class Prompter;
}

// This station's computer setup (the ComputerSetup row of MainSI) as the process keeps it, and the
// server master's readers of it. Texts are kept trimmed: a stored value with a trailing blank must
// not make every request fail its password check.
namespace si::calendar {

struct ComputerSetupSettings {
  qint32 ComputerSetupCalender = 0;  // role: 0 not set, 1 work-station, 2 server
  QString MasterCalenderTCPIP;       // the info-center's address
  qint32 ClosingCalender = 0;        // closing mode: 1 monthly, 2 weekly, 0 not set
  QString RemoteTCPIPPassword;       // the password presented to (and checked by) the info-center
  qint32 ModuleOfInfoCenter = 0;     // ModuleNumber whose server-master port the info-center listens on
  qint32 ShowMasterServer = 0;       // 1: the login is bypassed
  QString AutoLoginPassword;
  QString LocationName;  // sent in the AcceptedBlock
};

// Opens MainSI for the server master (its own handle, in the default workspace) and reads the seven
// settings of the ComputerSetup row: role, info-center address, closing mode, password, login bypass,
// stored login password and location. A table without the LocationName column gains it once (its
// first row gets one blank). Without a row the server defaults are set: role 2, no address, closing
// mode 0, password "kwq", location one blank; the login bypass and password keep their values.
// A MainSI that does not open shows "Illegal procedure encountered !" and is returned as the error;
// a ComputerSetup table that does not open ends the program.
dao::Result<dao::Database> ReadMasterSetup(database::OpenProtocol& protocol, platform::Prompter& prompter,
                                           ComputerSetupSettings& settings);

// The same read for one server-master connection, through the workspace "MainSI" and without the
// column upgrade.
dao::Result<dao::Database> OpenFileMaster(database::OpenProtocol& protocol, platform::Prompter& prompter,
                                          ComputerSetupSettings& settings);

// Entries 0.. of the module map from the rows of ConnectionMap<SiteCode> in stored order (trimmed
// TCPIP and TCPEncript); every entry is cleared first, including its HasAddress. A missing table
// leaves the map empty.
void LoadMasterModuleMap(database::OpenProtocol& protocol, net::ModuleMap& map);

QString ConnectionMapTableName(const QString& siteSuffix);

}  // namespace si::calendar
