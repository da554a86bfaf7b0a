#pragma once

#include <QString>
#include <QtGlobal>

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
  // Bytes all accepted connections together may hold in frames not yet whole; past it the connection
  // holding the most is closed.
  qint64 unfinishedFrameBudget = 64 * 1024 * 1024;
  // What a connection may hold of a frame not yet whole before it has sent a frame that passed the
  // checks, or begun one whose version and password pass them.
  qint64 firstFrameAllowance = 64 * 1024;

  int maxConnectionsOf(const QString& listener) const;
};

// The [Server] values ListenBacklog and MaxConnectionsInvoice, MaxConnectionsTransaction,
// MaxConnectionsReport, MaxConnectionsServerMaster, where a missing, empty or non-positive value means
// none; and UnfinishedFrameBudgetMB, the budget in MiB, where such a value keeps the default.
ConnectionLimits ReadConnectionLimits(const platform::SettingsStore& settings);

// The backlog a listener asks for: the setting, else the system's maximum (net.core.somaxconn).
int ListenBacklog(const ConnectionLimits& limits);

}  // namespace si::net
