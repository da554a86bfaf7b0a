#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace si::platform {
class SettingsStore;
}

// Settings of the listeners that bound what clients can hold of the server.
namespace si::net {

struct ConnectionLimits {
  // The listen backlog: connections the system completes before the server accepts them. 0: the
  // system's maximum.
  int listenBacklog = 0;
  // Connections a listener keeps at most, by its name ("report", "invoice", "transaction", "server
  // master"); past it a new connection is closed at once. A listener not named has no cap: only the
  // limit of open files applies.
  std::vector<std::pair<QString, int>> maxConnections;

  int maxConnectionsOf(const QString& listener) const;
};

// The [Server] values ListenBacklog and MaxConnectionsInvoice, MaxConnectionsTransaction,
// MaxConnectionsReport, MaxConnectionsServerMaster; a missing, empty or non-positive value means none.
ConnectionLimits ReadConnectionLimits(const platform::SettingsStore& settings);

// The backlog a listener asks for: the setting, else the system's maximum (net.core.somaxconn).
int ListenBacklog(const ConnectionLimits& limits);

}  // namespace si::net
