#pragma once

#include <QHostAddress>
#include <QTcpServer>

#include <map>
#include <memory>

#include "net/command_dispatcher.h"
#include "net/connection.h"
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
class FamilyService : public ListenerControl {
 public:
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

  // The accept: the transport takes the lowest free slot. nullptr when every slot is taken.
  std::shared_ptr<Connection> adopt(std::unique_ptr<Transport> transport);
  std::shared_ptr<Connection> connection(qint16 slot) const;
  int clientCount() const { return slots_.inUseCount(); }
  // Ends every connection (shutdown).
  void closeAll();
  qint64 bytesRead() const { return bytesRead_; }

  // From the connections: one whole frame, in order.
  void onFrame(Connection& connection, const QByteArray& body);
  void onEnded(Connection& connection, EndReason reason);
  void runErrorPath(Connection& connection, std::exception_ptr error, const QString& what);
  // Every arrival, before framing.
  void noteBytesRead(qint64 n);

 private:
  void onNewConnection();
  void refuse(Connection& connection, QByteArrayView text);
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
  QHostAddress address_ = QHostAddress::Any;
  quint16 port_ = 0;
  bool wantListening_ = false;
  std::map<qint16, std::shared_ptr<Connection>> live_;
  qint64 bytesRead_ = 0;
};

}  // namespace si::net
