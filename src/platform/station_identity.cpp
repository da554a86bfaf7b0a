/*
 * A non-empty override is returned unchanged; otherwise the host name reported by Qt.
 */
#include "platform/station_identity.h"

#include <QSysInfo>

namespace si::platform {

QString StationName(const QString& override) {
  if (!override.isEmpty()) return override;
  return QSysInfo::machineHostName();
}

}  // namespace si::platform
