#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "calendar/computer_setup.h"
#include "database/current_period.h"
#include "database/open_protocol.h"
#include "net/command_dispatcher.h"
#include "net/family_service.h"
#include "net/module_map.h"
#include "net/net_env.h"
#include "net/slot_state.h"
#include "platform/business_clock.h"

// The server master (the info-center) hosted in this process on its own socket: it tells modules and
// work-stations the current week, and module servers the connection map, the registered work-stations
// and the calendar parameters. It also keeps the business date on the WorkingDate while this server is
// its own info-center.
namespace si::calendar {

inline constexpr quint16 kServerMasterPort = 21768;

// Per-connection values of the server-master socket.
struct MasterSlotState : net::SlotState {
  // Identity decision of the connection: empty until one is made (counts as 0); 0 identity refused,
  // 1 password refused, 10 accepted. Belongs to one connection: a new client starts empty.
  std::optional<qint16> IdentityState;
  quint64 identityOwner = 0;      // generation the IdentityState belongs to
  bool identityAccepted = false;  // the last identity decision led to the current week
  qint16 IdentificationFlag = 0;
  QString CallerAddress;
  QString CallerPassword;
  qint16 CallerMode = 0;
  qint16 CallerModuleNumber = 0;
  QString RequestIdentity;
  QString RequestPassword;
  bool waitExpired = false;  // the master's wait bound ran out
};

struct MasterHooks {
  // The support-file move ("@@MoveTableSupport@@"), served on the connection; none: no reply. `send`
  // sends one notice on it and waits for its send-complete (false when it did not come in time; it
  // throws ConnectionGone once the requester has left).
  std::function<QCoro::Task<>(net::ConnRef conn, std::function<QCoro::Task<bool>(QString)> send)>
      moveTablesFromSupport;
};

// Process values the server master reads and writes, owned by the application.
struct MasterContext {
  net::NetEnv& env;  // scheduler, timers, VersionField, received counter, prompter, timings
  database::OpenProtocol& protocol;
  platform::BusinessClock& clock;
  ComputerSetupSettings& settings;
  net::ModuleMap& moduleMap;
  QDate& workingDate;
  database::CurrentPeriod& period;
  quint16 port = kServerMasterPort;
  Qt::DayOfWeek firstDayOfWeek = Qt::Sunday;
  MasterHooks hooks;
};

class ServerMaster : public net::CommandDispatcher {
 public:
  explicit ServerMaster(MasterContext& context);
  ~ServerMaster() override;
  ServerMaster(const ServerMaster&) = delete;
  ServerMaster& operator=(const ServerMaster&) = delete;

  // The load: WorkingDate := today, the setup, the current week, the module map (failures are logged
  // and skipped), then listening and the date pinning. A port that cannot be listened on ends the
  // program with "Address is in used by someone. Unable to continue.".
  void Load();
  // Stops listening and the date pinning; accepted connections stay.
  void Unload();

  net::FamilyService& service() { return *service_; }
  quint16 port() const { return service_->port(); }
  int clientCount() const { return service_->clientCount(); }
  // The client count as the status panel shows it (" 1"); "0" before the first client.
  QString clientCountCaption() const;
  // Runs after the client count changed.
  std::function<void()> onClientCountChanged;

  // The password requests must carry follows the setup; call after the setup was changed elsewhere.
  void settingsChanged();

  // One tick of the date pinning (every 250 ms while loaded): while this server is its own info-center
  // and a handshake has stored the map, the business date is held on the WorkingDate.
  void PinDate();

  std::optional<net::Request> route(const net::ConnRef& conn, const QByteArray& command) override;
  bool immediate(const QByteArray& command) const override;

 private:
  enum class IdentityRequestKind { Calendar, Identification, Station };

  QCoro::Task<> IdentityRequest(net::ConnRef conn, QString command, IdentityRequestKind kind);
  QCoro::Task<> CurrentWeekReply(net::ConnRef conn);
  QCoro::Task<> SendConnectionMap(net::ConnRef conn);
  qint16 CheckRegisteredStation(const QString& address, const QString& password);
  QCoro::Task<bool> MasterSend(net::ConnRef conn, QString replyText);
  QCoro::Task<bool> MasterSendAwaitAck(net::ConnRef conn, QString replyText);
  // Sends one frame under the master's time limit and waits until `field` of the slot is set; nullopt
  // (and the connection ended) when the limit runs out first.
  QCoro::Task<std::optional<qint16>> SendAndWait(net::ConnRef conn, QString replyText,
                                                 qint16 MasterSlotState::*field);
  MasterSlotState& SlotOf(const net::ConnRef& conn);
  void forwardCounters();

  MasterContext& ctx_;
  net::ServiceIdentity identity_;  // VersionField of the process, the setup's password
  net::Counters counters_;
  net::NetEnv env_;
  std::unique_ptr<net::FamilyService> service_;
  std::unique_ptr<platform::Timer> pinTimer_;
  QString lastCaption_;
};

}  // namespace si::calendar
