/*
 * Serves lookups and status updates on invoice header logs. CurrentHeaderLog maps the current
 * period to its year history file and header log table, which FindInvoiceReference and
 * SendAllReferencesSinceYesterday read without changing. SetInvoiceStatus opens the year file of
 * the requested period for update, brings the period logs to the current layout, and sets UserID
 * and Status on each matching header row inside one transaction. UpdateInvoiceStatus reads five
 * 20-character fields from the command and reports the Status read back. Both command handlers
 * keep their payload in the slot's ReceiveBuffer.
 */
#include "invoice/invoice_log_lookups.h"

#include <QLoggingCategory>

#include <cmath>

#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/transaction.h"
#include "invoice/period_log_posting.h"
#include "invoice/record_stream.h"
#include "net/connection.h"
#include "net/report_stream.h"
#include "net/send.h"
#include "net/slot_state.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::invoice {

namespace {

Q_LOGGING_CATEGORY(lcLookups, "si.invoice.lookups")

constexpr qsizetype kReferencePayload = 24;  // after "@@findinvoicereference@@"
constexpr qsizetype kStatusPayload = 22;     // after "@@UpdateStatusFaktur@@"

// The current week's header log, in the current week's file opened read-only; nullopt without a
// current week or file.
struct CurrentLog {
  dao::Database db;
  QString table;
};
// Returns nullopt when there is no period code (no current week), when the year file fails to
// open, or when it does not exist.
std::optional<CurrentLog> CurrentHeaderLog(InvoiceContext& ctx) {
  const auto periodCode = database::PeriodCode(ctx.currentPeriod);
  if (!periodCode) return std::nullopt;
  auto file = ctx.openers.OpenFileHistoryOfYear(*periodCode, database::YearFilePurpose::Read);
  if (!file.ok() || !file->has_value()) return std::nullopt;
  return CurrentLog{**file, PeriodLogTablesFor(*periodCode, ctx.siteSuffix()).header};
}

// Takes 20 characters from the position and trims blanks on both sides.
QString Field(const QString& text, int position) {
  return text::Trim(text::Mid(text, position, 20));
}

QString TextOr(const dao::Recordset& rs, const QString& column) {
  auto value = rs.value(column);
  return value.ok() ? value->toTextOr(QString()) : QString();
}

// DateInvoice as its day number, blanks for a missing date.
QString DayField(const dao::Recordset& rs) {
  auto value = rs.value(QStringLiteral("DateInvoice"));
  // A missing column or a Null date gives 20 blanks instead of a day number.
  if (!value.ok() || value->isNull()) return QString(20, QLatin1Char(' '));
  return text::NumberTextField(value->toDoubleOr(0), 20);
}

}  // namespace

QCoro::Task<> FindInvoiceReference(InvoiceContext& ctx, net::ConnRef conn, QByteArray command) {
  net::SlotState& state = conn.state();
  state.ReceiveBuffer = command.mid(kReferencePayload);
  // The reference is 20 characters from position 1 and is not trimmed, so it must match the stored
  // value including its blanks.
  const QString reference = text::Mid(text::FromWire(state.ReceiveBuffer), 1, 20);
  bool found = false;
  if (auto log = CurrentHeaderLog(ctx)) {
    dao::Query query(log->table);
    // Only whether a row exists matters, so the query asks for the first row alone.
    query.where("ReferenceNumber = ?", {dao::Value::text(reference)}).firstRow();
    if (auto rows = log->db.openRecordset(query, dao::RecordsetType::Snapshot); rows.ok()) {
      // A recordset that cannot be opened, like a missing log, is answered as not found.
      found = !rows->eof();
      rows->close();
    }
  }
  const auto period = conn.connection().env().timings.shortReplyPeriod;
  co_await net::acknowledgedSend(conn,
                                 found ? QByteArrayLiteral("@@ReferenceNumberFound@@")
                                       : QByteArrayLiteral("@@ReferenceNumberNotFound@@"),
                                 net::ReplyPolicy(conn, period));
}

QCoro::Task<> SendAllReferencesSinceYesterday(InvoiceContext& ctx, net::ConnRef conn, QByteArray) {
  const auto period = conn.connection().env().timings.shortReplyPeriod;
  if (auto log = CurrentHeaderLog(ctx)) {
    dao::Query query(log->table);
    // Day-level cut-off: a working date of 45000.6 selects DateInvoice 44999 and later.
    query.where("DateInvoice >= ?", {dao::Value::dbl(std::floor(ctx.workingDate) - 1)});
    if (auto rows = log->db.openRecordset(query, dao::RecordsetType::Snapshot); rows.ok()) {
      for (; !rows->eof(); (void)rows->moveNext()) {
        const QString record =
            QStringLiteral("@@DualAgreeInfo@@") + DayField(*rows) +
            text::PadRight(text::Trim(TextOr(*rows, QStringLiteral("ReferenceNumber"))), 20);
        // Only an acknowledgement moves the list on; anything else sends the record again.
        if (co_await SendAcknowledgedRecord(conn, text::ToWire(record), period, false) == RecordAck::Stop) {
          co_return;
        }
      }
      rows->close();
    }
  }
  co_await net::EndOfStream(conn, QByteArrayLiteral("@@EOF-AllReference@@"), period, false);
  // AckState is set back to 1 once the closing message has been sent.
  conn.state().AckState = 1;
}

dao::Result<std::optional<qint16>> SetInvoiceStatus(InvoiceContext& ctx, const StatusUpdate& update) {
  const std::optional<qint16> none;
  const auto day = text::ParseNumberStrict(update.date);
  const auto status = text::ToInt16(text::ParseNumber(update.status));
  // A date that is not a number, a status outside qint16 or an invalid period code means no
  // invoice, and no file is opened.
  if (!day || !status || !database::IsValidPeriodCode(update.periodCode)) return none;
  auto file = ctx.openers.OpenFileHistoryOfYear(update.periodCode, database::YearFilePurpose::Update);
  // A year file that cannot be opened is an error, while a missing file only means no invoice.
  if (!file.ok()) return file.error();
  if (!file->has_value()) return none;
  dao::Database db = **file;
  const PeriodLogTables logs = PeriodLogTablesFor(update.periodCode, ctx.siteSuffix());
  // A week's header log of an older layout lacks Status, and of another year UserID too. Its lines go
  // first, as every writer keeps them: the header's gross sales are worked out from them.
  if (dao::Status kept = KeepPeriodLogsCurrent(ctx.openers.layouts(), db, logs); !kept) return kept.error();
  dao::Query query(logs.header);
  query.where("DateInvoice = ? And NumberInvoice = ?",
              {dao::Value::date(*day), dao::Value::text(update.number)});
  auto tx = db.beginTransaction();
  if (!tx.ok()) return tx.error();
  auto rows = db.openRecordset(query, dao::RecordsetType::Dynaset);
  if (!rows.ok()) {
    // A header log table that does not exist means no invoice, not an error.
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return none;
    return rows.error();
  }
  std::optional<qint16> stored;
  // An empty user is stored as a single blank.
  const dao::Value user = dao::Value::text(update.user.isEmpty() ? QStringLiteral(" ") : update.user);
  for (; !rows->eof(); (void)rows->moveNext()) {
    dao::Status s = rows->edit();
    if (s.ok()) s = rows->setValue(QStringLiteral("UserID"), user);
    if (s.ok()) s = rows->setValue(QStringLiteral("Status"), dao::Value::integer(*status));
    if (s.ok()) s = rows->update();
    if (!s.ok()) {
      // The pending edit is cancelled and the error returned, so the transaction is never
      // committed.
      rows->cancelUpdate();
      return s.error();
    }
    auto value = rows->value(QStringLiteral("Status"));
    // Holds the Status read back from the last row updated; it stays nullopt when no row matched.
    stored = static_cast<qint16>(value.ok() ? value->toLongOr(0) : 0);
  }
  rows->close();
  if (auto committed = tx->commit(); !committed.ok()) return committed.error();
  return stored;
}

QCoro::Task<> UpdateInvoiceStatus(InvoiceContext& ctx, net::ConnRef conn, QByteArray command) {
  net::SlotState& state = conn.state();
  state.ReceiveBuffer = command.mid(kStatusPayload);
  const QString payload = text::FromWire(state.ReceiveBuffer);
  const StatusUpdate update{Field(payload, 1), Field(payload, 21), Field(payload, 41), Field(payload, 61),
                            Field(payload, 81)};
  auto stored = SetInvoiceStatus(ctx, update);
  // A failed update sends no reply at all; the cause is kept in LastErrorText and the log.
  if (!stored.ok()) {
    state.LastErrorText = stored.error().description;
    qCWarning(lcLookups) << "transaction slot" << conn.slot()
                         << "set no invoice status:" << stored.error().description;
    co_return;
  }
  if (!stored->has_value()) {
    qCInfo(lcLookups) << "transaction slot" << conn.slot() << "found no invoice" << update.number << "of"
                      << update.periodCode << "to set a status on";
  }
  // A status that was set is sent in decimal and padded to 20; no invoice sends 20 blanks.
  const QString field = stored->has_value() ? QString::number(**stored) : QString();
  net::SendPolicy once;
  once.period = conn.connection().env().timings.replyPeriod;
  co_await net::acknowledgedSend(
      conn, QByteArrayLiteral("@@UpdateStatusDone@@") + text::ToWire(text::PadRight(field, 20)), once);
}

}  // namespace si::invoice
