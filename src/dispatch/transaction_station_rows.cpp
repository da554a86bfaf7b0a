/*
 * Answers two station rows on the transaction socket without any AR or invoice booking: the
 * summary file's modification time, and the check of a station's address and password against
 * ComputerRegistration. Both send a single reply under the short reply period.
 * CheckComputerRegistration does the lookup and returns a code that TestStationRegistration turns
 * into one of three reply texts.
 */
#include "dispatch/transaction_station_rows.h"

#include <QFileInfo>

#include "dao/query.h"
#include "dao/recordset.h"
#include "database/layouts/registration_tables.h"
#include "database/openers.h"
#include "dispatch/log.h"
#include "net/connection.h"
#include "net/send.h"
#include "net/slot_state.h"
#include "text/cp1252.h"
#include "text/day_serial.h"
#include "text/fixed_width.h"

namespace si::dispatch {

using net::acknowledgedSend;
using net::ConnRef;
using net::ReplyPolicy;

QCoro::Task<> SendSummaryFileDate(invoice::InvoiceContext& ctx, ConnRef conn, QByteArray) {
  const QFileInfo file(ctx.protocol.PathOf(database::FileOpeners::SvrSumSI()));
  if (!file.exists()) co_return;
  // The file's time is shifted by the business clock's offset, so the station sees it on that
  // clock.
  const QDateTime modified = file.lastModified().addMSecs(ctx.clock.offsetMs());
  const QByteArray reply = QByteArrayLiteral("@@FileDateTime@@") + text::ToWire(text::DateTimeText(modified));
  const auto period = conn.connection().env().timings.shortReplyPeriod;
  co_await acknowledgedSend(conn, reply, ReplyPolicy(conn, period));
}

dao::Result<qint16> CheckComputerRegistration(database::FileOpeners& openers, const QString& address,
                                              const QString& password) {
  auto opened = openers.OpenFileTCP();
  // If the registration file cannot be opened, the error goes back unchanged and the caller sends
  // no answer.
  if (!opened.ok()) return opened.error();
  dao::Query query(database::kComputerRegistrationTable);
  // The stored address carries a trailing blank; both sides are compared trimmed.
  query.where("Trim(ComputerTCPIP) = ?", {dao::Value::text(text::Trim(address))});
  auto rows = opened->openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows.ok()) {
    // Without the table nobody is registered.
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return qint16{1};
    return rows.error();
  }
  // No matching address means not registered; only the first matching row's password is compared.
  if (rows->eof()) return qint16{1};
  auto stored = rows->value(QStringLiteral("ComputerPassword"));
  if (!stored.ok()) return stored.error();
  // This uses QString equality, so letter case counts: "Abc" against "abc" gives 10.
  return qint16{text::Trim(stored->toTextOr(QString())) == text::Trim(password) ? qint16{0} : qint16{10}};
}

QCoro::Task<> TestStationRegistration(invoice::InvoiceContext& ctx, ConnRef conn, QByteArray command) {
  const QString text = text::FromWire(command);
  // Characters 1 to 15 of the command are the address and 16 to 30 the password, the start of the
  // 32-character station prefix.
  const auto result = CheckComputerRegistration(ctx.openers, text::Mid(text, 1, 15), text::Mid(text, 16, 15));
  if (!result.ok()) {
    // A registration that cannot be read is never taken for one: no answer.
    conn.state().LastErrorText = result.error().description;
    qCWarning(lcDispatch) << "transaction slot" << conn.slot()
                          << "ComputerRegistration not read:" << result.error().description;
    co_return;
  }
  QByteArray reply = QByteArrayLiteral("@@OK@@");
  // Any other code, which can only be 0, keeps @@OK@@.
  if (*result == 1) reply = QByteArrayLiteral("@@NoTCP@@");
  if (*result == 10) reply = QByteArrayLiteral("@@WrongPassword@@");
  const auto period = conn.connection().env().timings.shortReplyPeriod;
  co_await acknowledgedSend(conn, reply, ReplyPolicy(conn, period));
}

}  // namespace si::dispatch
