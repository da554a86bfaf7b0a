/*
 * Answers the AR card history command by reading a year and a customer from fixed places in the
 * command and opening that year's history file. Each archive row of the customer, in invoice date
 * and number order, goes through a ReportStream as one record of 14 fixed-width fields. If the
 * stream reports a record as undelivered, the coroutine returns without the end message; otherwise
 * the end message closes every reply, empty ones included.
 */
#include "reports/card_history.h"

#include "database/current_period.h"
#include "database/openers.h"
#include "net/connection.h"
#include "net/report_stream.h"
#include "reports/ar_reports.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::reports {

namespace {

const QString kRecord = QStringLiteral("@@SendingARCardHistory@@");
const QByteArray kEnd = QByteArrayLiteral("@@EOF-ARCardHistory@@");
constexpr double kNoPaymentDate = 36526;  // 1 January 2000

// For example, 123 becomes "0000000123", then "0000123", then "C/SI/0000123"; a number of more
// than seven digits keeps only its last seven.
QString ConfirmNumberText(double number) {
  const QString digits = QStringLiteral("0000000") + text::Trim(text::SingleText(static_cast<float>(number)));
  return QStringLiteral("C/SI/") + digits.right(7);
}

QString HistoryRecord(const dao::Recordset& row) {
  dao::Value paymentDate = ValueOf(row, QStringLiteral("PaymentDate"));
  // A row without a payment date goes out with the fixed day above rather than blanks.
  if (paymentDate.isNull()) paymentDate = dao::Value::date(kNoPaymentDate);
  QString record;
  // 14 fields of 20 characters each.
  record.reserve(280);
  record += TextField(ConfirmNumberText(NumberOf(row, QStringLiteral("ServerConfirmNumber"))));
  record += DayNumberField(ValueOf(row, QStringLiteral("ToDayDate")));
  record += DayNumberField(ValueOf(row, QStringLiteral("DateInv")));
  record += TextField(TextOf(row, QStringLiteral("NumberInv")));
  record += NumberField(NumberOf(row, QStringLiteral("CreditTerm")));
  record += NumberField(NumberOf(row, QStringLiteral("SalesAmount")));
  record += NumberField(NumberOf(row, QStringLiteral("TaxAmount")));
  record += NumberField(NumberOf(row, QStringLiteral("PaymentAmount")));
  record += NumberField(NumberOf(row, QStringLiteral("CreditNoteAmount")));
  record += NumberField(NumberOf(row, QStringLiteral("DebetNoteAmount")));
  // Archives of older layouts lack the reference columns: they read blank.
  record += TextField(TextOf(row, QStringLiteral("ReferenceNumber")));
  record += TextField(TextOf(row, QStringLiteral("DocumentName")));
  record += TextField(TextOf(row, QStringLiteral("DocumentNote")));
  record += DayNumberField(paymentDate);
  return record;
}

}  // namespace

QCoro::Task<> SendARCardHistory(ReportContext& ctx, net::CommandRequest request) {
  const net::ConnRef conn = request.conn;
  conn.state().ReceiveBuffer = request.command;
  const QString command = text::FromWire(request.command);
  // The first 20 characters hold the command token, the next 20 the year and the 20 after that the
  // customer, each trimmed.
  const QString year = text::Trim(text::Mid(command, 21, 20));
  const QString customer = text::Trim(text::Mid(command, 41, 20));

  // The acknowledgement carries no number, so a timed-out record is never taken as delivered.
  net::StreamRules rules;
  rules.field = net::AckField::Single;
  rules.delivered = net::StreamRules::Delivered::CountIsAckNumber;
  // The first record waits the same reply period as every later one.
  rules.period = rules.firstPeriod = conn.connection().env().timings.replyPeriod;
  net::ReportStream stream(conn, rules);

  const auto named = database::YearNamedBy(year);
  auto history = ctx.openers.OpenFileHistoryOfYear(year, database::YearFilePurpose::Read);
  // Rows are read only when the year names a file, the opener succeeds and that year's file
  // exists; otherwise only the end message is sent.
  if (named && history.ok() && history->has_value()) {
    dao::Query query(ARCardArchiveTable(ctx.siteSuffix(), *named));
    query.where("CustomerCode = ?", {KeyValue(customer)}).orderBy("DateInv, NumberInv");
    // No archive table for that year: the end message alone.
    if (auto rows = (*history)->openRecordset(query, dao::RecordsetType::Snapshot); rows.ok()) {
      while (!rows->eof()) {
        // A failed record ends the reply at once, with no end message.
        if (!co_await stream.record(text::ToWire(kRecord + HistoryRecord(*rows)))) co_return;
        if (!rows->moveNext()) break;
      }
      rows->close();
    }
  }
  co_await stream.end(kEnd);
}

}  // namespace si::reports
