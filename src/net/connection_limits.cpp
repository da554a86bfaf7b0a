/*
 * Reads listener limits from the Server settings group and picks the listen backlog. A value that
 * is missing, not an integer or not positive counts as unset.
 */
#include "net/connection_limits.h"

#include <QFile>

#include <sys/socket.h>

#include <array>

#include "platform/settings_store.h"

namespace si::net {

namespace {

const QString kRoot = QStringLiteral("Server");

struct CapSetting {
  const char* listener;
  const char* valueName;
};

constexpr std::array kCapSettings{
    CapSetting{"invoice", "MaxConnectionsInvoice"},
    CapSetting{"transaction", "MaxConnectionsTransaction"},
    CapSetting{"report", "MaxConnectionsReport"},
    CapSetting{"server master", "MaxConnectionsServerMaster"},
};

// The trimmed text is parsed as an int: " 12 " gives 12, while "0", "-3" or "abc" give 0.
int PositiveNumber(const platform::SettingsStore& settings, const QString& valueName) {
  bool ok = false;
  const int value = settings.readString(kRoot, QString(), valueName).trimmed().toInt(&ok);
  return ok && value > 0 ? value : 0;
}

}  // namespace

// The first entry with the listener's name wins; 0 means the listener has no cap.
int ConnectionLimits::maxConnectionsOf(const QString& listener) const {
  for (const auto& [name, most] : maxConnections) {
    if (name == listener) return most;
  }
  return 0;
}

ConnectionLimits ReadConnectionLimits(const platform::SettingsStore& settings) {
  ConnectionLimits limits;
  limits.listenBacklog = PositiveNumber(settings, QStringLiteral("ListenBacklog"));
  if (const int mib = PositiveNumber(settings, QStringLiteral("UnfinishedFrameBudgetMB")); mib > 0) {
    // Multiplied in qint64, so 100 gives 104857600 bytes and large settings do not overflow int.
    limits.unfinishedFrameBudget = qint64{mib} * 1024 * 1024;
  }
  for (const CapSetting& cap : kCapSettings) {
    if (const int most = PositiveNumber(settings, QLatin1String(cap.valueName)); most > 0) {
      limits.maxConnections.emplace_back(QLatin1String(cap.listener), most);
    }
  }
  return limits;
}

int ListenBacklog(const ConnectionLimits& limits) {
  if (limits.listenBacklog > 0) return limits.listenBacklog;
  // The system caps any backlog at this value; asking for it is asking for the most.
  QFile file(QStringLiteral("/proc/sys/net/core/somaxconn"));
  bool ok = false;
  int most = 0;
  if (file.open(QIODevice::ReadOnly)) most = file.readAll().trimmed().toInt(&ok);
  // Falls back to SOMAXCONN when the file cannot be read or holds no positive number.
  return ok && most > 0 ? most : SOMAXCONN;
}

}  // namespace si::net
