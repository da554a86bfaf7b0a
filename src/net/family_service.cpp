/*
 * Runs one family's listening socket. Each accepted socket becomes a Connection in the lowest free
 * slot and is kept in live_ by slot. Each whole frame it delivers comes back through onFrame, is
 * checked for version and password, is routed by the dispatcher and is queued on that connection.
 * A failed listen is retried on retryTimer_, while a descriptor shortage pauses accepting on
 * acceptRetry_ until the guard reports room. The client panel follows the slot count and listener
 * state, and errors from routing end in runErrorPath.
 */
#include "net/family_service.h"

#include "net/errors.h"
#include "net/log.h"
#include "net/send.h"
#include "net/socket_transport.h"

namespace si::net {

FamilyService::FamilyService(NetEnv& env, FamilyRules rules, CommandDispatcher& dispatcher,
                             ReceivedCount counting)
    : env_(env),
      rules_(std::move(rules)),
      dispatcher_(dispatcher),
      counting_(counting),
      slots_(rules_.family, rules_.makeState) {
  // Stops itself once listening is no longer wanted or already works. Otherwise it tries again and
  // stops only on success, refreshing the panel's listening flag either way.
  retryTimer_ = env_.timers.make([this] {
    if (!wantListening_ || isListening()) {
      retryTimer_->stop();
      return;
    }
    if (tryListen()) retryTimer_->stop();
    showListening();
  });
  acceptRetry_ = env_.timers.make([this] { retryAccepting(); });
  // Enlisted so the descriptor guard can pause this listener (pauseAccepting) along with every
  // other listener of the process.
  env_.descriptors->enlist(this);
}

FamilyService::~FamilyService() {
  // Withdrawn first, so the guard no longer pauses or counts a service that is being torn down.
  env_.descriptors->withdraw(this);
  // Operations still suspended on our connections end now, while this service still exists.
  closeAll();
  // Draining runs the work that closeAll posted before the server and the members go away.
  env_.scheduler.drain();
  if (server_) server_->close();
}

bool FamilyService::listen(quint16 port, const QHostAddress& address) {
  port_ = port;
  address_ = address;
  return listenAgain();
}

// Sets wantListening_ even when already listening, so a later accept error or retry tick listens
// again. On failure the retry timer takes over.
bool FamilyService::listenAgain() {
  wantListening_ = true;
  if (isListening()) return true;
  const bool listening = tryListen();
  if (!listening) retryTimer_->start(env_.timings.listenRetry);
  showListening();
  return listening;
}

void FamilyService::showListening() {
  ClientPanel panel = env_.counters.panel(rules_.family);
  // Writes the panel only on a change of the listening flag.
  if (panel.listening == isListening()) return;
  panel.listening = isListening();
  env_.counters.setPanel(rules_.family, panel);
}

bool FamilyService::tryListen() {
  // The server is made once and reused across restarts. Its signals use the server as context, so
  // they go with it.
  if (!server_) {
    server_ = std::make_unique<QTcpServer>();
    QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] { onNewConnection(); });
    QObject::connect(server_.get(), &QTcpServer::acceptError, server_.get(),
                     [this](QAbstractSocket::SocketError error) { onAcceptError(error); });
  }
  // The backlog is set on each listen, so a restart follows the current limits.
  server_->setListenBacklogSize(ListenBacklog(env_.limits));
  if (!server_->listen(address_, port_)) {
    qCWarning(lcNet) << rules_.name << "cannot listen on port" << port_ << ":" << server_->errorString();
    return false;
  }
  // A port chosen by the system is kept, so a restart listens where clients found us.
  port_ = server_->serverPort();
  // Listening again during a shortage, the listener stays paused; else it takes connections.
  if (env_.descriptors->inShortage()) {
    pauseAccepting();
  } else {
    server_->setMaxPendingConnections(kPendingConnections);
  }
  return true;
}

void FamilyService::onAcceptError(QAbstractSocket::SocketError error) {
  // Other errors close and listen again at once. If that fails, the listen-retry timer takes over.
  if (error == QAbstractSocket::SocketResourceError) {
    // Out of descriptors: listening again would fail the next accept the same way, at once.
    env_.descriptors->acceptFailed(rules_.name, server_->errorString(), env_.timers.now());
    return;
  }
  qCWarning(lcNet) << rules_.name << "listener error" << error << "- listening again";
  server_->close();
  if (wantListening_ && !tryListen()) retryTimer_->start(env_.timings.listenRetry);
  showListening();
}

void FamilyService::pauseAccepting() {
  // When not listening, only the retry timer is started.
  if (isListening()) {
    // No pending connection allowed: the socket's accept loop stops before the next accept too.
    server_->setMaxPendingConnections(0);
    server_->pauseAccepting();
  }
  // An active timer is left running, so repeated shortage reports do not push the look-again
  // later.
  if (!acceptRetry_->isActive()) acceptRetry_->start(env_.descriptors->retryDelay(env_.timings));
}

void FamilyService::retryAccepting() {
  acceptRetry_->stop();
  // With still no room, the delay is asked of the guard again, which may lengthen it while the
  // shortage lasts.
  if (!env_.descriptors->room()) {
    acceptRetry_->start(env_.descriptors->retryDelay(env_.timings));
    return;
  }
  if (isListening()) {
    server_->setMaxPendingConnections(kPendingConnections);
    server_->resumeAccepting();
  }
}

void FamilyService::stopListening() {
  wantListening_ = false;
  retryTimer_->stop();
  if (server_) server_->close();
  showListening();
}

void FamilyService::holdRequests(bool held) {
  // Repeated calls with the same value do nothing, so a release posts each connection's goOn only
  // once.
  if (requestsHeld_ == held) return;
  requestsHeld_ = held;
  if (held) return;
  // The connections go on from the scheduler, not inside the operation that opened the listeners.
  for (const auto& [slot, connection] : live_) {
    // A weak_ptr is captured, so a connection that has ended before the posted task runs is
    // skipped.
    env_.scheduler.post([weak = std::weak_ptr<Connection>(connection)] {
      if (const auto c = weak.lock()) c->goOn();
    });
  }
}

bool FamilyService::isListening() const {
  return server_ && server_->isListening();
}

void FamilyService::onNewConnection() {
  // Takes every pending socket in one call. Sockets refused by adopt are already closed there, and
  // the guard is told of each accepted socket either way.
  while (server_ && server_->hasPendingConnections()) {
    QTcpSocket* socket = server_->nextPendingConnection();
    if (!socket) break;
    SocketTransport::EnableKeepAlive(*socket, env_.timings);
    (void)adopt(std::make_unique<SocketTransport>(socket));
    env_.descriptors->accepted(rules_.name, env_.timers.now());
  }
}

std::shared_ptr<Connection> FamilyService::adopt(std::unique_ptr<Transport> transport) {
  // A cap of 0 or less means no cap. Example with cap 50 and 50 clients: the 51st is closed with
  // one warning, and later ones are only counted in closedOverCap_.
  if (const int cap = env_.limits.maxConnectionsOf(rules_.name); cap > 0 && clientCount() >= cap) {
    if (closedOverCap_++ == 0) {
      qCWarning(lcNet).noquote() << rules_.name << "has" << cap
                                 << "connections, the most allowed: new connections are closed at once,"
                                 << transport->peer() << "first";
    }
    transport->close();
    return nullptr;
  }
  // Reports how many were closed at the cap, once, when a connection is accepted again.
  if (closedOverCap_ > 0) {
    qCWarning(lcNet).noquote() << rules_.name << "accepts connections again;" << closedOverCap_
                               << "were closed at the cap";
    closedOverCap_ = 0;
  }
  const quint64 generation = slots_.nextGeneration();
  const auto slot = slots_.acquire(generation);
  if (!slot) {
    qCWarning(lcNet) << rules_.name << "every slot is taken; connection refused";
    transport->close();
    return nullptr;
  }
  auto connection = std::make_shared<Connection>(*this, *slot, generation, std::move(transport));
  // Keyed by slot. A slot freed and taken again replaces the older entry.
  live_[*slot] = connection;
  connection->attach();
  qCDebug(lcNet) << rules_.name << "slot" << *slot << "accepted" << connection->peer();
  showClientCount(true);
  return connection;
}

void FamilyService::noteBytesRead(qint64 n) {
  bytesRead_ += n;
  // PerArrival counts each read that brought bytes, so a frame arriving in three reads counts
  // three.
  if (counting_ == ReceivedCount::PerArrival && n > 0) env_.counters.countReceived();
}

std::shared_ptr<Connection> FamilyService::connection(qint16 slot) const {
  const auto it = live_.find(slot);
  return it == live_.end() ? nullptr : it->second;
}

void FamilyService::closeAll() {
  // Iterates a copy, because erasures from live_ (onEnded) during the loop must not invalidate the
  // iteration.
  auto connections = live_;
  for (auto& [slot, connection] : connections) connection->end(EndReason::ServerClosed);
}

void FamilyService::showClientCount(std::optional<bool> alert) {
  ClientPanel panel = env_.counters.panel(rules_.family);
  const int count = slots_.inUseCount();
  // Example: the invoice family with 3 clients shows " 3", the others show "3". A nullopt alert
  // leaves the colour as it was.
  panel.caption = (rules_.panelLeadingBlank ? QStringLiteral(" ") : QString()) + QString::number(count);
  if (alert) panel.alert = *alert;
  env_.counters.setPanel(rules_.family, panel);
}

void FamilyService::onEnded(Connection& connection, EndReason reason) {
  const auto it = live_.find(connection.slot());
  // Erased only if the slot still maps to this very connection, so an older connection ending late
  // cannot remove a newer client's entry.
  if (it != live_.end() && it->second.get() == &connection) live_.erase(it);
  qCDebug(lcNet) << rules_.name << "slot" << connection.slot() << "ended" << static_cast<int>(reason);
  // A close that leaves no client clears the alert colour; an error leaves it.
  std::optional<bool> alert;
  if (reason != EndReason::Failed && slots_.inUseCount() == 0) alert = false;
  showClientCount(alert);
}

namespace {

Request Rejection(QByteArrayView text) {
  // The bytes are copied into the closure, since the view need not outlive the call while the
  // request runs later.
  return {QString::fromLatin1(text),
          [bytes = text.toByteArray()](ConnRef conn) { return sendRejection(conn, bytes); }};
}

}  // namespace

CheckResult FamilyService::check(QByteArrayView body) const {
  const RequestIdentity identity{env_.identity.versionField, env_.identity.connectionPassword};
  return CheckRequest(body, identity, rules_.emptyBody);
}

bool FamilyService::runsAtOnce(const QByteArray& body) const {
  const CheckResult checked = check(body);
  return checked.kind == CheckResult::Kind::PeerRejection ||
         (checked.kind == CheckResult::Kind::Command && dispatcher_.immediate(checked.command));
}

bool FamilyService::passesChecks(QByteArrayView body) const {
  return check(body).kind == CheckResult::Kind::Command;
}

void FamilyService::onFrame(Connection& connection, const QByteArray& body) {
  // PerFrame counts before checking, so refused and ignored frames are counted too.
  if (counting_ == ReceivedCount::PerFrame) env_.counters.countReceived();
  const CheckResult checked = check(body);
  switch (checked.kind) {
    case CheckResult::Kind::PeerRejection:
      connection.end(EndReason::ServerClosed);
      break;
    case CheckResult::Kind::WrongVersion:
      refuse(connection, kWrongVersion);
      break;
    case CheckResult::Kind::InvalidPassword:
      refuse(connection, kInvalidPassword);
      break;
    case CheckResult::Kind::Ignored:
      break;
    case CheckResult::Kind::Command:
      try {
        // route may return no request (an acknowledgement handled at once, or an unknown command),
        // and then nothing is queued.
        if (auto request = dispatcher_.route(ConnRef(connection.shared_from_this()), checked.command)) {
          request->bytes = checked.command.size();
          connection.enqueue(std::move(*request));
        }
      } catch (...) {
        // The label is the command's first 40 characters.
        runErrorPath(connection, std::current_exception(), QString::fromLatin1(checked.command.left(40)));
      }
      break;
  }
}

void FamilyService::refuse(Connection& connection, QByteArrayView text) {
  // The warning is logged only when countRefusal returns true. The rejection is queued either way,
  // behind requests already waiting.
  if (connection.countRefusal(text)) {
    qCWarning(lcNet).noquote() << rules_.name << "slot" << connection.slot()
                               << QStringLiteral("(%1):").arg(connection.peer()) << "request refused with"
                               << QString::fromLatin1(text)
                               << "- further refusals on this connection are counted";
  }
  connection.enqueue(Rejection(text));
}

void FamilyService::runErrorPath(Connection& connection, std::exception_ptr error, const QString& what) {
  bool gone = false;
  try {
    std::rethrow_exception(error);
  } catch (const ConnectionGone&) {
    gone = true;
  } catch (const OperationStalled&) {
    gone = true;
  } catch (...) {
  }
  const QString description = Describe(error);
  if (gone) {
    qCDebug(lcNet) << what << "ended:" << description;
  } else {
    qCWarning(lcNet) << what << "failed:" << description;
  }
  // Done for every error kind, before any error text is stored.
  connection.disarmWatchdog();
  connection.closePairedLink();
  // Only a real failure on a still-live connection records its text in the slot state.
  if (!gone && connection.live()) connection.state().LastErrorText = description;
}

}  // namespace si::net
