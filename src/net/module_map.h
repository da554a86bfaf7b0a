#pragma once

#include <QString>

#include <array>
#include <optional>

// The module map of the suite: per ModuleNumber (0..12) the address and connection password of the
// module's server. The server master fills it from its own ConnectionMap; the handshake with a server
// master rewrites it from the master's reply.
namespace si::net {

inline constexpr int kModuleCount = 13;
inline constexpr int kInventoryModule = 1;
inline constexpr int kCallCycleModule = 4;
inline constexpr int kThisModule = 5;  // sales order / invoice: this server

struct ModuleMapEntry {
  QString Address;   // trimmed
  QString Password;  // trimmed
  // Empty until a handshake stores the entry's row; then whether the address is not empty.
  std::optional<bool> HasAddress;
};

using ModuleMap = std::array<ModuleMapEntry, kModuleCount>;

// The server master's port by the ModuleNumber of the info-center (0 for entry 12).
inline constexpr std::array<quint16, kModuleCount> kInfoCenterPortTable{
    1608, 21708, 1718, 21728, 21748, 21768, 1788, 1808, 1828, 1848, 1868, 1888, 0};

// The ports of the sibling servers this server asks.
inline constexpr quint16 kCallCyclePort = 21741;
inline constexpr quint16 kInventoryPort = 21701;

}  // namespace si::net
