#pragma once

#include <QDate>
#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>

#include "calendar/computer_setup.h"
#include "database/current_period.h"
#include "database/layouts/closing_status.h"
#include "database/open_protocol.h"
#include "net/module_map.h"
#include "net/net_env.h"
#include "net/service_identity.h"
#include "platform/business_clock.h"
#include "platform/settings_store.h"

namespace si::database {
class FileOpeners;
}

// This server's handshake with its server master (another process, or this process's own server-master
// service when it is its own info-center): identification, the current week and the time of day, the
// connection map, the registered work-stations and the calendar parameters. Then the cost method is
// asked of the inventory server.
namespace si::dispatch {

// The handshake's process-wide flags, as the start-up reads them.
struct HandshakeFlags {
  bool MasterHandshakePending = false;  // the start-up waits while it is set; every end clears it
  qint16 MasterRefusedFlag = 0;         // -1 when the server master refused the identification
  qint16 HandshakeState = 0;            // 0 running, 1 failed or refused, 10 done
};

// Work of other subsystems that the end of a completed handshake runs, in this order. Each may be
// empty (not built yet, or not wanted in a test).
struct HandshakeHooks {
  // The missing-index pass over the current period's yearly history file (created here when missing).
  std::function<void(const QString& year)> addMissingIndexesToHistoryFile;
  // The twelve period schema upgrades of the current week's invoice logs, on transaction slot 1.
  std::function<void()> upgradePeriodTables;
  // The sales-statistics tables with bonus and other-fix-discount columns, for the given element.
  std::function<void(qint16 element)> prepareSalesDataTables;
};

// What the handshake reads and writes; owned by the application, alive while a handshake runs.
struct HandshakeContext {
  const net::NetEnv& env;
  database::OpenProtocol& protocol;
  database::FileOpeners& openers;  // MainSI and CurrentDateParameter through the process's openers
  platform::BusinessClock& clock;
  platform::SettingsStore& settingsStore;
  calendar::ComputerSetupSettings& settings;
  net::ModuleMap& moduleMap;
  net::ServiceIdentity& identity;  // its connection password and period year follow what is stored
  QDate& workingDate;
  database::CurrentPeriod& period;
  database::ClosingStatus& closingStatus;
  HandshakeFlags& flags;
  qint16& cogsCalculationMethod;
  QString programFileName = QStringLiteral("si-server");  // without extension
  std::array<quint16, net::kModuleCount> infoCenterPorts = net::kInfoCenterPortTable;
  quint16 inventoryPort = net::kInventoryPort;
  HandshakeHooks hooks;
};

enum class HandshakeOutcome {
  Done,          // HandshakeState 10
  NoConnection,  // no connection, silence, a close, a RejectionReply, "WAIT-PLEASE" past the limit or
                 // a malformed reply: HandshakeState 1, the last good week kept
  Refused,       // the master refused: HandshakeState 1, MasterRefusedFlag -1, today with zeros
  NoAddress,     // no info-center address to connect to: shown, HandshakeState 1, no cost request
};

// The most map frames (lists of the connection map or the registrations) a handshake takes before the
// end of the map; a master that sends more fails the handshake.
inline constexpr int kMapFrameLimit = 32;

// The whole handshake, then (but for NoAddress) the cost-method request on the same link. Every wait is
// bounded; MasterHandshakePending is false when it returns.
QCoro::Task<HandshakeOutcome> ConnectToServerMaster(HandshakeContext& context);

// The current week of the period into the one row of CurrentDateParameter (SvrSumSI), the table and
// the row made when missing. Failures are logged and returned; a SvrSumSI of another password ends
// the program (the opener's fatal stop).
dao::Status SaveCurrentDateParameter(database::FileOpeners& openers, const database::CurrentPeriod& period);
// Makes sure CurrentDateParameter has its row: a new one holds today as both dates and zeros; an
// existing row stays as it is. Opens as SaveCurrentDateParameter does.
dao::Status LoadCurrentDateParameter(database::FileOpeners& openers, const QDate& today);

}  // namespace si::dispatch
