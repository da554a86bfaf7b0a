#pragma once

#include <QString>

#include <array>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

#include "net/net_env.h"

// The computer setup's connection tests: "&Ping" probes whether the info-center machine takes a
// connection at all; a module-map row's test asks that module's server whether it accepts the row's
// password ("@@TESTTCPIP@@"). One test at a time; the server goes on serving meanwhile.
namespace si::calendar {

inline constexpr std::array<quint16, 12> kModuleTestPorts{21780, 21700, 21800, 21720, 21740, 21760,
                                                          21760, 21760, 21820, 21840, 21860, 21880};
inline constexpr quint16 kInfoCenterProbePort = 139;
inline constexpr std::chrono::milliseconds kProbeLimit{1000};
inline constexpr std::chrono::milliseconds kModuleTestLimit{6000};

class ConnectionTests {
 public:
  // portOffset shifts every port, as the server's own ports are shifted.
  ConnectionTests(const net::NetEnv& env, int portOffset = 0);

  // "Good TCP/IP" when a connection to the address is made within the limit, else "Bad TCP/IP";
  // nullopt while another test runs. Nothing is sent.
  QCoro::Task<std::optional<QString>> pingInfoCenter(QString address);
  // "Good" for the reply "@@OK@@", "PWD ?" for any other reply (a password refusal included),
  // "Bad ?" when no whole reply came within the limit or the server refused the version (its box is
  // shown); nullopt while another test runs.
  QCoro::Task<std::optional<QString>> testModule(int module, QString address, QString password);
  bool running() const { return running_; }

 private:
  const net::NetEnv& env_;
  int portOffset_;
  bool running_ = false;
};

}  // namespace si::calendar
