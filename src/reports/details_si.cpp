/*
 * Answers one customer and product group on the invoice socket by streaming one record per
 * matching accounts-receivable card row, then an end token carrying the client's access suffix.
 * Customer and group are read from the command as 20-character slots starting at 20 and 40. A
 * failed open or an empty result gets the no-records token alone. Each record waits for a single
 * acknowledgement field, and a record that timed out is not sent again.
 */
#include "reports/details_si.h"

#include "net/connection.h"
#include "net/report_stream.h"
#include "net/slot_state.h"
#include "reports/ar_reports.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"

namespace si::reports {

namespace {

const QString kRecord = QStringLiteral("@@SendingDetailsSI@@");
const QByteArray kEnd = QByteArrayLiteral("@@AllDetailsSI-EOF@@");
const QByteArray kNoRecords = QByteArrayLiteral("@@AllDetailsSI-NoRecords@@");

// Builds one record in a fixed order: the access suffix, the transaction date as a day number, the
// texts, and the five amounts in the order listed. ServerConfirmNumber is the only field written
// with SingleField.
QString DetailsSIRecord(const QString& suffix, const dao::Recordset& row) {
  QString record;
  record.reserve(300);
  record += TextField(suffix);
  record += DayNumberField(ValueOf(row, QStringLiteral("DateTRN")));
  record += TextField(TextOf(row, QStringLiteral("NumberTRN")));
  record += TextField(TextOf(row, QStringLiteral("ReferenceNumber")));
  for (const char* amount : {"SalesAmount", "PaymentAmount", "CreditNoteAmount", "DebetNoteAmount", "TaxAmount"})
    record += NumberField(NumberOf(row, QLatin1String(amount)));
  record += NumberField(NumberOf(row, QStringLiteral("CreditTerm")));
  record += SingleField(NumberOf(row, QStringLiteral("ServerConfirmNumber")));
  record += TextField(TextOf(row, QStringLiteral("TaxInvoiceCode")));
  record += TextField(TextOf(row, QStringLiteral("TaxInvoiceNumber")));
  record += NumberField(NumberOf(row, QStringLiteral("GiroAccepted")));
  record += TextField(TextOf(row, QStringLiteral("GiroNumber")));
  return record;
}

}  // namespace

QString AccessSuffix(const QString& accessTableName, const QString& siteSuffix) {
  const QString stamp = QStringLiteral("LastAccessed") + siteSuffix;
  // With site suffix "X", "LastAccessedXAB " gives "AB". A name without the "LastAccessed" plus
  // site suffix prefix gives an empty string, so every record then starts with an empty suffix
  // field.
  if (!accessTableName.startsWith(stamp)) return QString();
  return text::Trim(accessTableName.mid(stamp.size()));
}

QCoro::Task<> SendAllDetailsSI(ReportContext& ctx, net::CommandRequest request) {
  const net::ConnRef conn = request.conn;
  const QString command = text::FromWire(request.command);
  const QString customer = text::Trim(text::Mid(command, 20, 20));
  // Taken literally: "" asks for the rows of no group, "General" is not "$General$".
  const QString group = text::Trim(text::Mid(command, 40, 20));
  const QString suffix = AccessSuffix(conn.as<net::InvoiceSlotState>().AccessTableName, ctx.siteSuffix());
  dao::Database db = Require(ctx.openers.OpenFileKartuPiutangInvOnly(conn.slot()));

  dao::Query query(ARCardTable(ctx.siteSuffix()));
  // Only transaction types 9 and 16 are selected. Rows are sent oldest date first, then by number.
  query.where("CustomerCode = ? And (TypeOfTRN = 9 Or TypeOfTRN = 16) And GroupProduct = ?",
              {KeyValue(customer), KeyValue(group)});
  query.orderBy("DateTRN, NumberTRN");
  const auto period = conn.connection().env().timings.replyPeriod;
  auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows.ok() || rows->eof()) {
    co_await net::EndOfStream(conn, kNoRecords, period, false);
    co_return;
  }
  net::StreamRules rules;
  rules.field = net::AckField::Single;
  rules.onTimeout = net::StreamRules::OnTimeout::MoveOn;  // a record that timed out is not repeated
  rules.period = rules.firstPeriod = period;
  conn.state().AckState = 0;
  net::ReportStream stream(conn, rules);
  while (!rows->eof()) {
    // If the stream reports a record as failed, or the move to the next row fails, the report ends
    // with no end token.
    if (!co_await stream.record(text::ToWire(kRecord + DetailsSIRecord(suffix, *rows))) || !rows->moveNext())
      co_return;
  }
  rows->close();
  co_await stream.end(kEnd + text::ToWire(suffix));
}

}  // namespace si::reports
