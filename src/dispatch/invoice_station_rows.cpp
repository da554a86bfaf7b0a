/*
 * Serves the invoice socket's station rows. The connection test and the info-server check both
 * compare a part of the command with the connection's ConnectionPassword through
 * IsConnectionPassword. GetDateDetails first stores the stamp table name and reply prefix in the
 * slot, then calls SendDateTimeDetailsAccess, which reads them back from there. The info-server
 * markers come from the settings through ReadInfoServerMarkers.
 */
#include "dispatch/invoice_station_rows.h"

#include "dispatch/last_accessed.h"
#include "dispatch/log.h"
#include "net/connection.h"
#include "net/request_checks.h"
#include "net/send.h"
#include "net/slot_state.h"
#include "platform/settings_store.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"

namespace si::dispatch {

namespace {

// Offsets are zero-based mid() positions, so 13 starts at character 14.
constexpr qsizetype kTestPasswordStart = 13;        // "@@TESTTCPIP@@": the password from character 14
constexpr qsizetype kStampNameStart = 20;           // "@@GetDateDetailsSI@@": the name from character 21
constexpr qsizetype kInfoServerPayloadStart = 12;   // "(INFOSERVER)": the payload from character 13
// The password sits at payload offset 15 and runs 15 characters. Counted from the start of the
// command, that is offsets 27 to 41, characters 28 to 42.
constexpr qsizetype kInfoServerPasswordStart = 15;  // payload characters 16-30
constexpr qsizetype kInfoServerPasswordLength = 15;

QString Marker(const platform::SettingsStore& settings, const QString& name, const QString& builtIn) {
  // The setting is trimmed before the emptiness test, so a value of blanks only falls back to the
  // built-in text.
  const QString configured = text::Trim(settings.readString(QStringLiteral("Server"), QString(), name));
  return configured.isEmpty() ? builtIn : configured;
}

bool IsConnectionPassword(const net::ConnRef& conn, QByteArrayView given) {
  // Only blanks are trimmed on both sides. The comparison is byte for byte and case-sensitive.
  return net::TrimBlanks(given) == net::TrimBlanks(conn.connection().env().identity.connectionPassword);
}

}  // namespace

InfoServerMarkers ReadInfoServerMarkers(const platform::SettingsStore& settings) {
  // A default-constructed InfoServerMarkers supplies the built-in texts.
  const InfoServerMarkers builtIn;
  return {Marker(settings, QStringLiteral("InfoServerShutdownMarker"), builtIn.shutdown),
          Marker(settings, QStringLiteral("InfoServerMaintenanceMarker"), builtIn.maintenance)};
}

QCoro::Task<> TestConnectionPassword(net::ConnRef conn, QByteArray command) {
  const bool right = IsConnectionPassword(conn, command.mid(kTestPasswordStart));
  co_await net::sendOnce(conn, right ? QByteArrayLiteral("@@OK@@") : QByteArrayLiteral("@@WrongPassword@@"));
}

QCoro::Task<> GetDateDetails(invoice::InvoiceContext& ctx, net::ConnRef conn, QByteArray command) {
  auto& slot = conn.as<net::InvoiceSlotState>();
  // These slot fields must be set before the send, because SendDateTimeDetailsAccess takes its
  // table and prefix from the slot, not from arguments.
  slot.AccessTableName = LastAccessedTableName(ctx.siteCode, text::FromWire(command.mid(kStampNameStart)));
  slot.AccessReplyPrefix = QLatin1String(kDateTimeDetailsAccess);
  co_await SendDateTimeDetailsAccess(ctx, std::move(conn));
}

QCoro::Task<> CheckInfoServer(ServingContext& context, const std::function<void()>& endProcess,
                              net::ConnRef conn, QByteArray command) {
  const QByteArray payload = command.mid(kInfoServerPayloadStart);
  // The password is checked before anything else, so a wrong one leaves the mode untouched.
  if (!IsConnectionPassword(conn, payload.mid(kInfoServerPasswordStart, kInfoServerPasswordLength))) {
    co_await net::sendOnce(conn, QByteArrayLiteral("@@WrongPassword@@"));
    co_return;
  }
  const QString text = text::FromWire(payload);
  const InfoServerMarkers& markers = context.infoServer;
  // The flag lives in the serving context's protocol, not in the connection's slot.
  bool& maintenanceMode = context.invoice.protocol.passwords().stealthOpenDataBase;
  // A shutdown marker only counts while the mode is already on. With the mode off and a payload
  // carrying both markers, the first request switches the mode on and is accepted, and a second
  // identical request ends the program.
  if (maintenanceMode && text.contains(markers.shutdown, Qt::CaseInsensitive)) {
    qCInfo(lcDispatch) << "invoice slot" << conn.slot() << "asks the program to end";
    // With no endProcess hook, the request ends without any reply and the program keeps running.
    if (endProcess) endProcess();
    co_return;
  }
  const bool on = text.contains(markers.maintenance, Qt::CaseInsensitive);
  // A log line is written only when the mode actually changes.
  if (on != maintenanceMode) qCInfo(lcDispatch) << "hidden maintenance mode" << (on ? "on" : "off");
  maintenanceMode = on;
  co_await net::sendOnce(conn, QByteArrayLiteral("@ACCEPTED@"));
}

}  // namespace si::dispatch
