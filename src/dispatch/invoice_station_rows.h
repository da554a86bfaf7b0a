#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <functional>

#include "dispatch/serving_context.h"
#include "net/conn_ref.h"

namespace si::platform {
class SettingsStore;
}

// The invoice socket's rows that the dispatcher answers itself: the connection test, the last-access
// date of a stamp table and the info-server check.
namespace si::dispatch {

// The markers as the settings file names them ([Server] InfoServerShutdownMarker and
// InfoServerMaintenanceMarker); a missing or blank one keeps its built-in text.
InfoServerMarkers ReadInfoServerMarkers(const platform::SettingsStore& settings);

// "@@TESTTCPIP@@": "@@OK@@" when the text from character 14, trimmed, is the ConnectionPassword,
// trimmed (letter case counts), else "@@WrongPassword@@"; sent once without watchdog.
QCoro::Task<> TestConnectionPassword(net::ConnRef conn, QByteArray command);

// "@@GetDateDetailsSI@@": the connection's AccessTableName becomes "LastAccessed" + the SiteCode + the
// text from character 21 (each trimmed), its AccessReplyPrefix "@@DateTimeDetailsAccess@@"; then the
// stamp of that table is sent (SendDateTimeDetailsAccess).
QCoro::Task<> GetDateDetails(invoice::InvoiceContext& ctx, net::ConnRef conn, QByteArray command);

// "(INFOSERVER)" + payload: the password is payload characters 16-30. With the right password (both
// trimmed): a shutdown marker while the hidden maintenance mode was already on ends the program (no
// reply); otherwise the mode is on exactly when the maintenance marker is there, and the reply is
// "@ACCEPTED@". A wrong password changes nothing and is answered "@@WrongPassword@@". Markers match
// anywhere in the payload, in any letter case; replies go once without watchdog.
QCoro::Task<> CheckInfoServer(ServingContext& context, const std::function<void()>& endProcess,
                              net::ConnRef conn, QByteArray command);

}  // namespace si::dispatch
