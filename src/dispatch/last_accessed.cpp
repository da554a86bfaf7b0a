/*
 * Reads the last-access stamps and sends them to the client. ReadLastAccessedStamp checks the name
 * first, then that the summary file exists, then opens it through the opener that matches the
 * handle, checks that the table exists and reads LastUpdate from its first row. The two senders
 * differ only in the handle they use and in delivery: an acknowledged send with a watchdog period,
 * or a single send. Both take the table name and reply prefix from the invoice slot, which must
 * have been filled in beforehand.
 */
#include "dispatch/last_accessed.h"

#include <QFileInfo>

#include "dao/query.h"
#include "dao/recordset.h"
#include "database/openers.h"
#include "net/connection.h"
#include "net/send.h"
#include "net/slot_state.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"

namespace si::dispatch {

namespace {

// Every failure path returns this single blank, so a reply never ends straight after its prefix.
const QString kOneBlank = QStringLiteral(" ");

// Names a client can give for a stamp table: letters, digits and "_" only, so that no text of a
// request ever reaches the database as a name it does not mean.
bool IsPlainTableName(const QString& name) {
  // An empty name is refused before the loop.
  if (name.isEmpty()) return false;
  for (const QChar c : name) {
    // The test works on UTF-16 code units, so only ASCII passes. "Stock_01" is accepted;
    // "Stock-01" and accented letters are refused.
    const char16_t u = c.unicode();
    const bool plain =
        (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
    if (!plain) return false;
  }
  return true;
}

// InvoiceWorkDb opens through OpenFileKartuPiutangInvOnly and TrnCurrentDb through
// OpenFileKartuPiutang, both for the connection's slot number.
dao::Result<dao::Database> OpenSummary(database::FileOpeners& openers, StampHandle handle, int slot) {
  return handle == StampHandle::InvoiceWorkDb ? openers.OpenFileKartuPiutangInvOnly(slot)
                                              : openers.OpenFileKartuPiutang(slot);
}

}  // namespace

QString LastAccessedTableName(const QString& siteCode, const QString& name) {
  // For example, SiteCode " A1 " with name "Stock " gives "LastAccessedA1Stock".
  return QStringLiteral("LastAccessed") + text::Trim(siteCode) + text::Trim(name);
}

QString ReadLastAccessedStamp(invoice::InvoiceContext& ctx, StampHandle handle, const net::ConnRef& conn,
                              const QString& table) {
  // The name is checked before any file is touched.
  if (!IsPlainTableName(table)) return kOneBlank;
  // A read never creates the summary database (its opener would).
  if (!QFileInfo::exists(ctx.protocol.PathOf(database::FileOpeners::SvrSumSI()))) return kOneBlank;
  auto db = OpenSummary(ctx.openers, handle, conn.slot());
  if (!db.ok()) {
    conn.state().LastErrorText = db.error().description;
    return kOneBlank;
  }
  auto exists = db->tableExists(table);
  // A failed existence check is not written to LastErrorText, unlike a failed open or read.
  if (!exists.ok() || !*exists) return kOneBlank;
  // Only the first row is fetched, as a snapshot.
  auto rows = db->openRecordset(dao::Query(table).firstRow(), dao::RecordsetType::Snapshot);
  if (!rows.ok()) {
    conn.state().LastErrorText = rows.error().description;
    return kOneBlank;
  }
  QString stamp;
  // An empty table leaves stamp empty, which turns into the single blank.
  if (!rows->eof()) {
    auto value = rows->value(QStringLiteral("LastUpdate"));
    if (value.ok()) {
      // A Null value reads as empty text.
      stamp = text::Trim(value->toTextOr(QString()));
    } else {
      conn.state().LastErrorText = value.error().description;
    }
  }
  // The recordset is closed before returning, whatever the value read gave.
  rows->close();
  return stamp.isEmpty() ? kOneBlank : stamp;
}

QCoro::Task<> SendDateTimeDetailsAccess(invoice::InvoiceContext& ctx, net::ConnRef conn) {
  auto& slot = conn.as<net::InvoiceSlotState>();
  const QString stamp = ReadLastAccessedStamp(ctx, StampHandle::InvoiceWorkDb, conn, slot.AccessTableName);
  const QByteArray reply = text::ToWire(slot.AccessReplyPrefix + stamp);
  // The period comes from the connection's environment timings and drives the watchdog in
  // ReplyPolicy.
  const auto period = conn.connection().env().timings.replyPeriod;
  co_await net::acknowledgedSend(conn, reply, net::ReplyPolicy(conn, period));
}

QCoro::Task<> ReadSlotTableLastUpdate(invoice::InvoiceContext& ctx, net::ConnRef conn) {
  auto& slot = conn.as<net::InvoiceSlotState>();
  const QString stamp = ReadLastAccessedStamp(ctx, StampHandle::TrnCurrentDb, conn, slot.AccessTableName);
  // This path sends once, without acknowledgement or resends.
  co_await net::sendOnce(conn, text::ToWire(slot.AccessReplyPrefix + stamp));
}

}  // namespace si::dispatch
