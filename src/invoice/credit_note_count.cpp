/*
 * Answers a transaction client's request for the number of credit notes of one warehouse in one
 * month. The year, month and warehouse are read from fixed positions after the command token. The
 * count is summed over the week tables of that year's history file, and the result is sent back
 * appended to a reply token. Any bad input or failure to open the file gives 0 rather than an
 * error.
 */
#include "invoice/credit_note_count.h"

#include "dao/query.h"
#include "dao/recordset.h"
#include "database/openers.h"
#include "net/connection.h"
#include "net/send.h"
#include "net/slot_state.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::invoice {

namespace {

constexpr qsizetype kArgumentsStart = 23;  // after the 23-character token

// Example: 3 gives "03" and 11 gives "11", matching the two-digit month and week parts of the
// table names.
QString TwoDigits(int n) {
  return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

}  // namespace

qint64 CountCreditNotes(dao::Database& historyDb, const QString& year, int month, const QString& warehouse,
                        const QString& siteSuffix) {
  qint64 total = 0;
  // Five week tables per month; for month 3 and week 2 the name is the prefix, the year text,
  // "03", "02" and the site suffix.
  for (int week = 1; week <= 5; ++week) {
    dao::Query notes(QStringLiteral("InvoiceHeaderLogFilePeriod") + year + TwoDigits(month) +
                     TwoDigits(week) + siteSuffix);
    // A credit note is any header of the warehouse whose invoice number contains "/cn/".
    notes.where("WareHouseCode = ? And InStr(NumberInvoice, ?) > 0",
                {dao::Value::text(warehouse), dao::Value::text(QStringLiteral("/cn/"))});
    auto rows = historyDb.openRecordset(notes, dao::RecordsetType::Dynaset);
    // A missing week table or failed query is skipped, and the other weeks are still counted.
    if (!rows.ok()) continue;
    if (auto count = rows->recordCount(); count.ok()) total += *count;
    rows->close();
  }
  return total;
}

QCoro::Task<> SendTotalCNFromSI(InvoiceContext& ctx, net::ConnRef conn, QByteArray command) {
  auto& state = conn.as<net::TransactionSlotState>();
  // Everything after the token is kept in the slot's ReceiveBuffer; the fields are then read from
  // its decoded text.
  state.ReceiveBuffer = command.mid(kArgumentsStart);
  const QString arguments = text::FromWire(state.ReceiveBuffer);
  // Year, month and warehouse are the 20-character fields at positions 41, 61 and 121, each
  // trimmed.
  const QString yearText = text::Trim(text::Mid(arguments, 41, 20));
  // A month text outside 1 to 12, or not a whole number, gives no value, and the count then stays
  // 0.
  const auto month = text::ParseWholeNumber(text::Trim(text::Mid(arguments, 61, 20)), 1, 12);
  const QString warehouse = text::Trim(text::Mid(arguments, 121, 20));

  // Only a year of four digits names a file; anything else, or a year without a file, counts 0.
  qint64 total = 0;
  if (yearText.size() == 4 && month) {
    auto opened = ctx.openers.OpenFileHistoryOfYear(yearText, database::YearFilePurpose::Read);
    // The open may succeed yet yield no database when the year has no file; that case also counts
    // 0.
    if (opened.ok() && opened->has_value()) {
      total = CountCreditNotes(**opened, yearText, static_cast<int>(*month), warehouse, ctx.siteSuffix());
    }
  }
  const auto period = conn.connection().env().timings.shortReplyPeriod;
  // The count follows the token as decimal digits, such as "@@SendingTotalCNFromSI@@3".
  co_await net::acknowledgedSend(conn,
                                 QByteArrayLiteral("@@SendingTotalCNFromSI@@") + QByteArray::number(total),
                                 net::ReplyPolicy(conn, period));
}

}  // namespace si::invoice
