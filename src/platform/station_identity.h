#pragma once

#include <QString>

namespace si::platform {

// This computer's name, the station's identity on the network: the override when one is given
// (command line, non-empty), else the host name. The start-up checks its length; nothing is cut here.
QString StationName(const QString& override = QString());

}  // namespace si::platform
