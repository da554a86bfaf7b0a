/*
 * Hosts the server master on its own FamilyService socket. Route sorts each command by its first
 * 64 characters or by a token and queues a coroutine request for it. The identity requests store
 * their decision in the connection's MasterSlotState, and the connection-map request needs that
 * decision to be an accepted one. Every reply goes through SendAndWait, which sends one frame and
 * waits, under the watchdog, for a slot field that the incoming acknowledgements or the watchdog
 * set. Load also starts a timer whose PinDate holds the business clock on the WorkingDate.
 */
#include "calendar/server_master.h"

#include "calendar/current_week.h"
#include "calendar/log.h"
#include "calendar/master_texts.h"
#include "dao/recordset.h"
#include "database/layouts/registration_tables.h"
#include "database/openers.h"
#include "net/connection.h"
#include "net/errors.h"
#include "net/frame.h"
#include "net/state_wait.h"
#include "platform/prompter.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"

namespace si::calendar {

namespace {

using net::ConnRef;
using text::Mid;

// The interval between PinDate ticks.
constexpr std::chrono::milliseconds kPinPeriod{250};

// The master's watchdog is the bound of its waits: when it runs out the wait ends as on a close.
void MasterWatchdog(net::SlotState& state) {
  // Both wait fields are set to a nonzero value so that a wait on either of them stops;
  // SendAndWait then sees waitExpired and ends the connection instead of using the 5.
  static_cast<MasterSlotState&>(state).waitExpired = true;
  state.SendState = 5;
  state.AckState = 5;
}

net::FamilyRules MasterRules(quint16 port) {
  // The master keeps its own counters and panel, so the family value only names the slot table's kind.
  return {net::Family::Report,
          QStringLiteral("server master"),
          port,
          net::EmptyBody::Refused,
          10,
          true,
          [] { return std::unique_ptr<net::SlotState>(new MasterSlotState); },
          &MasterWatchdog,
          &net::NetTimings::masterWait};
}

// The rows of a table read into texts; a missing table is empty, nullopt on any other failure.
std::optional<QString> ReadEntries(dao::Database& db, const QString& table,
                                   QString (*entry)(const QString&, const QString&), const char* first,
                                   const char* second) {
  auto rows = db.openRecordset(table);
  if (!rows) {
    // An absent table gives an empty text, so its frame is still sent and the handshake goes on.
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return QString();
    qCWarning(lcCalendar) << "server master: " << table << "does not open:" << rows.error().description;
    return std::nullopt;
  }
  QString text;
  for (; !rows->eof(); (void)rows->moveNext()) {
    auto a = rows->value(QString::fromLatin1(first));
    auto b = rows->value(QString::fromLatin1(second));
    // An unreadable field in any row drops the whole table's text, so nothing is sent for that
    // table.
    if (!a || !b) {
      rows->close();
      return std::nullopt;
    }
    text += entry(a->toTextOr(), b->toTextOr());
  }
  rows->close();
  return text;
}

// The commands are told apart by characters within their first 64 and by one token anywhere: only so
// much of a command is made text when it is routed.
QString RoutedHead(const QByteArray& command) {
  // Commands shorter than 64 bytes are taken whole.
  return text::FromWire(QByteArrayView(command).first(std::min<qsizetype>(command.size(), 64)));
}

bool HoldsTokenInAnyCase(const QByteArray& command, const QString& token) {
  // Searches the whole command, not just the 64-character head, and ignores letter case.
  return QLatin1StringView(command.constData(), command.size())
      .contains(QLatin1StringView(token.toLatin1()), Qt::CaseInsensitive);
}

}  // namespace

// env_ binds references to identity_ and counters_, which are declared before it and so already
// exist; identity_ is only filled in the body.
ServerMaster::ServerMaster(MasterContext& context)
    : ctx_(context),
      env_{context.env.scheduler,
           context.env.registry,
           context.env.timers,
           identity_,
           counters_,
           context.env.prompter,
           context.env.timings,
           context.env.limits,
           context.env.descriptors,
           context.env.unfinished} {
  identity_ = ctx_.env.identity;
  // Sets the connection password from the setup before the service starts using identity_.
  settingsChanged();
  // Each arrival is forwarded as it is counted: the two counters start again at 0 at different times.
  counters_.onReceived = [this] { ctx_.env.counters.countReceived(); };
  counters_.onChange = [this] { forwardCounters(); };
  service_ = std::make_unique<net::FamilyService>(env_, MasterRules(ctx_.port), *this,
                                                  net::ReceivedCount::PerArrival);
  pinTimer_ = ctx_.env.timers.make([this] { PinDate(); });
}

// The counter callbacks capture this, so they are cleared first; the timer and service then go
// before the remaining members.
ServerMaster::~ServerMaster() {
  counters_.onReceived = nullptr;
  counters_.onChange = nullptr;
  pinTimer_.reset();
  service_.reset();
}

void ServerMaster::settingsChanged() {
  identity_.versionField = ctx_.env.identity.versionField;
  identity_.connectionPassword = text::ToWire(ctx_.settings.RemoteTCPIPPassword);
}

QString ServerMaster::clientCountCaption() const {
  return counters_.panel(net::Family::Report).caption;
}

void ServerMaster::forwardCounters() {
  const QString caption = clientCountCaption();
  // Only a change in the caption text, such as from " 1" to " 2", reaches onClientCountChanged.
  if (caption == lastCaption_) return;
  lastCaption_ = caption;
  if (onClientCountChanged) onClientCountChanged();
}

void ServerMaster::Load() {
  // The WorkingDate is set before the week lookup, which looks up the week of that date.
  ctx_.workingDate = ctx_.clock.today();
  auto db = ReadMasterSetup(ctx_.protocol, ctx_.env.prompter, ctx_.settings);
  settingsChanged();
  if (db) {
    const WeekLookup found = FindCurrentWeek(*db, ctx_.workingDate, ctx_.period, ctx_.firstDayOfWeek);
    if (found != WeekLookup::Found)
      qCInfo(lcCalendar) << "server master: no current week for" << ctx_.workingDate;
  }
  LoadMasterModuleMap(ctx_.protocol, ctx_.moduleMap);
  // Stopping first lets Load run again on a service that is already listening.
  service_->stopListening();
  if (!service_->listen(ctx_.port)) {
    service_->stopListening();
    platform::Prompt prompt;
    prompt.text = QStringLiteral("Address is in used by someone. Unable to continue.");
    prompt.icon = platform::Icon::Critical;
    ctx_.env.prompter.fatal(prompt);
  }
  pinTimer_->start(kPinPeriod);
}

void ServerMaster::Unload() {
  pinTimer_->stop();
  service_->stopListening();
}

void ServerMaster::PinDate() {
  const net::ModuleMapEntry& self = ctx_.moduleMap[net::kThisModule];
  // Each check below returns on failure, so the clock is only set when this module has a stored
  // address, is the configured info-center, matches the master address and has a valid
  // WorkingDate.
  if (!self.HasAddress.has_value()) return;
  if (ctx_.settings.ModuleOfInfoCenter != net::kThisModule) return;
  if (ctx_.settings.MasterCalenderTCPIP.trimmed() != self.Address) return;
  if (!ctx_.workingDate.isValid()) return;
  // The clock is only written when it has drifted off the WorkingDate, not on every tick.
  if (ctx_.clock.today() != ctx_.workingDate) ctx_.clock.setDate(ctx_.workingDate);
}

MasterSlotState& ServerMaster::SlotOf(const ConnRef& conn) {
  auto& slot = conn.as<MasterSlotState>();
  // A slot reused by a new connection has a new generation, so the earlier client's identity
  // decision is dropped before it can be read.
  if (slot.identityOwner != conn.generation()) {
    slot.identityOwner = conn.generation();
    slot.IdentityState.reset();
    slot.identityAccepted = false;
  }
  return slot;
}

bool ServerMaster::immediate(const QByteArray& command) const {
  const QString head = RoutedHead(command);
  // These acknowledgements are handled inside route without queuing, and a MoveTableSupport
  // command never counts as one even when it starts with the same token.
  return Mid(head, 44, 20) != QStringLiteral("@@MoveTableSupport@@") && head.startsWith(kInfoCenterAccepted);
}

std::optional<net::Request> ServerMaster::route(const ConnRef& conn, const QByteArray& command) {
  if (immediate(command)) {
    net::SlotState& state = conn.state();
    // AckState 1 is the value MasterSendAwaitAck waits for, so this acknowledgement releases a map
    // or registration frame that is waiting.
    state.AckState = 1;
    state.changed();
    return std::nullopt;
  }
  const QString head = RoutedHead(command);
  // This test comes first, so a support move is never taken for one of the commands below.
  if (Mid(head, 44, 20) == QStringLiteral("@@MoveTableSupport@@")) {
    if (!ctx_.hooks.moveTablesFromSupport) {
      qCWarning(lcCalendar) << "server master: no support-file move in this process";
      return std::nullopt;
    }
    return net::Request{QStringLiteral("@@MoveTableSupport@@"), [this](ConnRef c) {
                          return ctx_.hooks.moveTablesFromSupport(
                              c, [this, c](QString notice) { return MasterSend(c, std::move(notice)); });
                        }};
  }
  if (command.isEmpty()) return std::nullopt;
  // Queued, the request keeps the command's bytes alone (not the text made of them).
  const auto identity = [this, command](IdentityRequestKind kind, const QString& what) {
    return net::Request{
        what, [this, command, kind](ConnRef c) { return IdentityRequest(c, text::FromWire(command), kind); }};
  };
  if (Mid(head, 33, 17) == QStringLiteral("(GETCALENDERINFO)")) {
    return identity(IdentityRequestKind::Calendar, QStringLiteral("(GETCALENDERINFO)"));
  }
  if (head.startsWith(QStringLiteral("(SERVERINVENTORY)"))) {
    return identity(IdentityRequestKind::Identification, QStringLiteral("(SERVERINVENTORY)"));
  }
  if (head.startsWith(QStringLiteral("(INFOSERVER)"))) {
    return net::Request{QStringLiteral("(INFOSERVER)"), [this](ConnRef c) { return CurrentWeekReply(c); }};
  }
  // Commands that carry none of the tokens tested so far get no request and no reply.
  if (!HoldsTokenInAnyCase(command, kGetConnectionMap)) return std::nullopt;
  // The head holds at most 64 characters, so equality means the whole command is exactly the
  // token; a longer command that contains it is a station request.
  if (head == kGetConnectionMap) {
    return net::Request{kGetConnectionMap, [this](ConnRef c) { return SendConnectionMap(c); }};
  }
  return identity(IdentityRequestKind::Station, QStringLiteral("station request"));
}

QCoro::Task<> ServerMaster::IdentityRequest(ConnRef conn, QString command, IdentityRequestKind kind) {
  MasterSlotState& slot = SlotOf(conn);
  slot.IdentificationFlag = 0;
  QString prefixText = command;
  if (kind == IdentityRequestKind::Calendar) {
    // The calendar request places identity, password and module in 20-character fields at 53, 73
    // and 93, after its token at 33.
    slot.RequestIdentity = text::Trim(Mid(command, 53, 20));
    slot.RequestPassword = text::Trim(Mid(command, 73, 20));
    const auto module = ReadModuleNumber(Mid(command, 93, 20));
    slot.CallerModuleNumber = static_cast<qint16>(module.value_or(0));
    // A missing or out-of-range module, or a password that differs from that module's map entry,
    // is refused before the prefix is read.
    if (!module || slot.RequestPassword != ctx_.moduleMap[static_cast<std::size_t>(*module)].Password) {
      slot.IdentityState = 0;
      slot.identityAccepted = false;
      co_await MasterSend(conn, kIdentityRefusal);
      co_return;
    }
    // The station prefix alone is read: its module field is empty, so a mode-0 check uses module 0.
    prefixText = command.left(32);
  } else if (kind == IdentityRequestKind::Identification) {
    slot.IdentificationFlag = 1;
    // Skips the 17 characters of "(SERVERINVENTORY)", so the station prefix starts at character 1
    // of the rest.
    prefixText = command.mid(17);
  }
  const StationPrefix prefix = ReadStationPrefix(prefixText);
  slot.CallerAddress = prefix.address;
  slot.CallerPassword = prefix.password;
  slot.CallerMode = prefix.mode;
  slot.CallerModuleNumber = static_cast<qint16>(prefix.module.value_or(0));
  if (!prefix.module) {
    slot.IdentityState = 0;  // no module has that number, so no password can match it
  } else if (prefix.mode == 0) {
    const bool matches = prefix.password == ctx_.moduleMap[static_cast<std::size_t>(*prefix.module)].Password;
    slot.IdentityState = matches ? 10 : 0;
  } else if (prefix.mode == 1) {
    slot.IdentityState = CheckRegisteredStation(prefix.address, prefix.password);
  }
  const qint16 state = slot.IdentityState.value_or(0);
  const bool identification = slot.IdentificationFlag == 1;
  // A station with a registered address but the wrong password (state 1) is accepted only through
  // (SERVERINVENTORY); elsewhere it gets the password refusal.
  if (state == 0 || (state == 1 && !identification)) {
    slot.identityAccepted = false;
    co_await MasterSend(conn, state == 0 ? kIdentityRefusal : kPasswordRefusal);
    co_return;
  }
  slot.identityAccepted = true;
  co_await CurrentWeekReply(conn);
}

qint16 ServerMaster::CheckRegisteredStation(const QString& address, const QString& password) {
  auto db = OpenFileMaster(ctx_.protocol, ctx_.env.prompter, ctx_.settings);
  // The setup values are synced after this open, as after each setup read in this class.
  settingsChanged();
  if (!db) return 0;
  auto rows = db->openRecordset(database::kComputerRegistrationTable);
  if (!rows) return 0;
  qint16 state = 0;
  for (; !rows->eof(); (void)rows->moveNext()) {
    auto identity = rows->value(QStringLiteral("ComputerTCPIP"));
    if (!identity || identity->toTextOr().trimmed() != address) continue;
    auto stored = rows->value(QStringLiteral("ComputerPassword"));
    // The first row with the same trimmed address decides the result: 10 when its password matches
    // and 1 otherwise. No matching row, or a failed open, gives 0.
    state = stored && stored->toTextOr().trimmed() == password ? 10 : 1;
    break;
  }
  rows->close();
  return state;
}

QCoro::Task<> ServerMaster::CurrentWeekReply(ConnRef conn) {
  auto db = ReadMasterSetup(ctx_.protocol, ctx_.env.prompter, ctx_.settings);
  settingsChanged();
  WeekLookup found = WeekLookup::NoTable;
  if (db) found = FindCurrentWeek(*db, ctx_.workingDate, ctx_.period, ctx_.firstDayOfWeek);
  // A date without a row (week 53, a missing year) has no week to give, like an unassigned one.
  const bool usable =
      (found == WeekLookup::Found || found == WeekLookup::Unassigned) && HasAssignedWeek(ctx_.period);
  const QString reply = usable ? AcceptedBlock(ctx_.period, ctx_.settings.LocationName, ctx_.workingDate,
                                               ctx_.clock.now().time())
                               : kCalendarRefusal;
  co_await MasterSend(conn, reply);
}

QCoro::Task<> ServerMaster::SendConnectionMap(ConnRef conn) {
  // The map carries every module's and work-station's password: only for an identified connection.
  if (!SlotOf(conn).identityAccepted) {
    co_await MasterSend(conn, kIdentityRefusal);
    co_return;
  }
  database::OpenOptions options;
  options.workspace = QStringLiteral("MainSI");
  options.createIfMissing = false;
  // Any failure from here on ends the request with no reply; it is only logged, or not even that
  // for a table read.
  auto db = ctx_.protocol.Open(database::FileOpeners::MainSI(), options);
  if (!db) {
    qCWarning(lcCalendar) << "server master: MainSI does not open for the map:" << db.error().description;
    co_return;
  }
  const auto map = ReadEntries(*db, ConnectionMapTableName(ctx_.protocol.siteSuffix()), &ConnectionMapEntry,
                               "TCPIP", "TCPEncript");
  if (!map) co_return;
  // Each of the first two frames waits for an "@@InfoCenterAccepted@@" acknowledgement (AckState
  // 1) before the next one is sent.
  if (!co_await MasterSendAwaitAck(conn, *map)) co_return;
  const auto registrations = ReadEntries(*db, database::kComputerRegistrationTable, &RegistrationEntry,
                                         "ComputerTCPIP", "ComputerPassword");
  if (!registrations) co_return;
  if (!co_await MasterSendAwaitAck(conn, *registrations)) co_return;
  co_await MasterSend(conn, CalendarParameterBlock(ctx_.workingDate, ctx_.period));
}

QCoro::Task<bool> ServerMaster::MasterSend(ConnRef conn, QString replyText) {
  const std::optional<qint16> sent =
      co_await SendAndWait(conn, std::move(replyText), &MasterSlotState::SendState);
  // True only when SendState was set before the time limit; an expired wait returns nullopt here
  // and gives false.
  co_return sent.has_value();
}

QCoro::Task<bool> ServerMaster::MasterSendAwaitAck(ConnRef conn, QString replyText) {
  const std::optional<qint16> ack =
      co_await SendAndWait(conn, std::move(replyText), &MasterSlotState::AckState);
  co_return ack == 1;
}

QCoro::Task<std::optional<qint16>> ServerMaster::SendAndWait(ConnRef conn, QString replyText,
                                                             qint16 MasterSlotState::*field) {
  net::Connection& connection = conn.connection();
  MasterSlotState& slot = SlotOf(conn);
  const QByteArray text = text::ToWire(replyText);
  // Both the expiry flag and the awaited field are cleared before sending, so a value left by an
  // earlier exchange cannot end this wait.
  slot.waitExpired = false;
  slot.ReplyText = text;
  slot.*field = 0;
  connection.armWatchdog(env_.timings.masterWait);
  // Each frame is the process VersionField followed by the wire text.
  connection.sendFrame(net::FrameMessage(identity_.versionField + text), false);
  MasterSlotState* state = &slot;
  const qint16 value = co_await net::waitState<qint16>(
      conn,
      [state, field]() -> std::optional<qint16> {
        return state->*field != 0 ? std::optional<qint16>(state->*field) : std::nullopt;
      },
      net::WaitBound::Caller);
  // The watchdog is disarmed as soon as the wait ends, whichever way it ended.
  connection.disarmWatchdog();
  if (state->waitExpired) {
    qCWarning(lcCalendar) << "server master slot" << conn.slot() << "no answer in time; closed";
    connection.end(net::EndReason::Stalled);
    co_return std::nullopt;
  }
  co_return value;
}

}  // namespace si::calendar
