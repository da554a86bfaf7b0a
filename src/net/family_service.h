#pragma once

#include <QHostAddress>
#include <QTcpServer>

#include <map>
#include <memory>

#include "net/command_dispatcher.h"
#include "net/connection.h"
#include "net/descriptor_guard.h"
#include "net/family.h"
#include "net/listener_set.h"
#include "net/net_env.h"
#include "net/slot_table.h"

namespace si::net {

// What the received-transaction counter counts: the request sockets count each whole frame, the server
// master each arrival that brings data (a frame cut into three arrivals counts three).
enum class ReceivedCount { PerFrame, PerArrival };

// One listening socket with its slot table: accepts clients into slots, puts their frames together,
// checks them, hands commands to the family's table and queues the requests, one at a time per
// connection. Every connection is served on its own; a slow one holds up no other.
//
// When descriptors run short (an accept fails for want of one, or one leaves fewer than the reserve
// free) every listener of the process pauses, and looks again after a delay that grows while the
// shortage lasts; the clients wait in the listen backlog meanwhile. A setting may cap the listener's
// connections: past it a new connection is closed at once.
class FamilyService : public ListenerControl, public AcceptPause {
 public:
  // Accepted connections the listening socket holds before they are taken (Qt's default).
  static constexpr int kPendingConnections = 30;

  FamilyService(NetEnv& env, FamilyRules rules, CommandDispatcher& dispatcher,
                ReceivedCount counting = ReceivedCount::PerFrame);
  ~FamilyService() override;
  FamilyService(const FamilyService&) = delete;
  FamilyService& operator=(const FamilyService&) = delete;

  const NetEnv& env() const { return env_; }
  const FamilyRules& rules() const { return rules_; }
  SlotTable& slots() { return slots_; }

  // Listens on port (0: any free port, kept for later restarts); false when it cannot, and then it
  // tries again every listen-retry period.
  bool listen(quint16 port, const QHostAddress& address = QHostAddress::Any);
  void stopListening() override;
  bool listenAgain() override;
  bool isListening() const;
  quint16 port() const { return port_; }
  // While the files are closed: frames of accepted clients are read no further and queued requests
  // do not start; released, both go on in order. A held connection is not ended as stalled.
  void holdRequests(bool held) override;
  bool requestsHeld() const { return requestsHeld_; }

  // The accept: the transport takes the lowest free slot. nullptr when every slot is taken.
  std::shared_ptr<Connection> adopt(std::unique_ptr<Transport> transport);
  std::shared_ptr<Connection> connection(qint16 slot) const;
  int clientCount() const { return slots_.inUseCount(); }

  // AcceptPause: the descriptor guard pauses every listener during a shortage.
  void pauseAccepting() override;
  int openConnections() const override { return clientCount(); }
  bool acceptPaused() const { return acceptRetry_->isActive(); }
  // Ends every connection (shutdown).
  void closeAll();
  qint64 bytesRead() const { return bytesRead_; }

  // From the connections: one whole frame, in order.
  void onFrame(Connection& connection, const QByteArray& body);
  // A frame that never waits (an acknowledgement, the peer's own refusal): it runs even while the
  // connection holds its requests back.
  bool runsAtOnce(const QByteArray& body) const;
  // A frame with this server's VersionField and the password (the body's first 40 characters decide).
  bool passesChecks(QByteArrayView body) const;
  void onEnded(Connection& connection, EndReason reason);
  void runErrorPath(Connection& connection, std::exception_ptr error, const QString& what);
  // Every arrival, before framing.
  void noteBytesRead(qint64 n);

 private:
  void onNewConnection();
  void onAcceptError(QAbstractSocket::SocketError error);
  void retryAccepting();
  void refuse(Connection& connection, QByteArrayView text);
  CheckResult check(QByteArrayView body) const;
  bool tryListen();
  void showClientCount(std::optional<bool> alert);
  void showListening();

  NetEnv& env_;
  FamilyRules rules_;
  CommandDispatcher& dispatcher_;
  ReceivedCount counting_;
  SlotTable slots_;
  std::unique_ptr<QTcpServer> server_;
  std::unique_ptr<platform::Timer> retryTimer_;
  std::unique_ptr<platform::Timer> acceptRetry_;
  int closedOverCap_ = 0;  // connections closed at once since the cap was reached
  QHostAddress address_ = QHostAddress::Any;
  quint16 port_ = 0;
  bool wantListening_ = false;
  bool requestsHeld_ = false;
  std::map<qint16, std::shared_ptr<Connection>> live_;
  qint64 bytesRead_ = 0;
};

}  // namespace si::net
