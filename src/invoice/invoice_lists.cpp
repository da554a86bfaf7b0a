/*
 * Builds and streams item cost record lists. The two handlers read fixed positions of the command,
 * open the slot's summary file, query the site's item cost table and pass the rows to SendRows.
 * SendRows formats each row with InvoiceListRecord or InvoiceItemRecord and waits for each
 * record's acknowledgement before moving on. Every field is 20 characters wide: texts are trimmed
 * and padded, numbers go through NumberTextField, and dates show the stored day number. A stream
 * the client stops sends no closing message. The items handler sends the not-found message when it
 * has no number, no file or no rows.
 */
#include "invoice/invoice_lists.h"

#include <algorithm>

#include "dao/query.h"
#include "invoice/item_cost_records.h"
#include "invoice/record_stream.h"
#include "net/connection.h"
#include "net/report_stream.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::invoice {

namespace {

constexpr int kWidth = 20;
const QByteArray kListRecord = QByteArrayLiteral("@@SendingSIInvoiceList@@");
const QByteArray kListEnd = QByteArrayLiteral("@@AllSIInvoiceList-EOF@@");
const QByteArray kItemRecord = QByteArrayLiteral("@@SendingInvoiceNumber@@");
const QByteArray kItemsEnd = QByteArrayLiteral("@@EndOfSendingInvoiceNumber@@");
const QByteArray kNotFound = QByteArrayLiteral("@@ERRORFindInvoiceNumber@@Invoice Number is not found !");

// A column of the current row as the record shows it: a missing column or a Null reads blank or 0.
dao::Value ValueOf(const dao::Recordset& row, const char* column) {
  // A column that cannot be read is treated like Null, so Text writes 20 blanks and Number writes
  // 0.
  auto value = row.value(QLatin1String(column));
  return value.ok() ? *value : dao::Value::null();
}

QString Text(const dao::Recordset& row, const char* column) {
  return text::PadRight(text::Trim(ValueOf(row, column).toTextOr(QString())), kWidth);
}

// NumberText of the column, rounded to `decimals` first when given.
QString Number(const dao::Recordset& row, const char* column, int decimals = -1) {
  double value = ValueOf(row, column).toDoubleOr(0);
  // -1 skips rounding; the list record never rounds, and the item record rounds per column.
  if (decimals >= 0) value = text::RoundHalfEven(value, decimals);
  return text::NumberTextField(value, kWidth);
}

QString Day(const dao::Recordset& row, const char* column) {
  const dao::Value value = ValueOf(row, column);
  // A Null date becomes 20 blanks, while a Null number becomes 0.
  if (value.isNull()) return QString(kWidth, QLatin1Char(' '));
  return text::NumberTextField(value.toDoubleOr(0), kWidth);
}

// Streams the rows; false when the client asked for nothing more (no closing message).
QCoro::Task<bool> SendRows(net::ConnRef conn, dao::Recordset rows, QByteArray token,
                           QString (*record)(const dao::Recordset&)) {
  const auto period = conn.connection().env().timings.replyPeriod;
  // The result of moveNext is not checked; the loop stops only at eof or on an acknowledgement
  // that ends the stream.
  for (; !rows.eof(); (void)rows.moveNext()) {
    const RecordAck ack =
        co_await SendAcknowledgedRecord(conn, token + text::ToWire(record(rows)), period, true);
    // Stop returns false, so the caller sends no closing message. Close leaves the loop, and the
    // caller sends its closing message straight away.
    if (ack == RecordAck::Stop) co_return false;
    if (ack == RecordAck::Close) break;
  }
  rows.close();
  co_return true;
}

}  // namespace

QString InvoiceListRecord(const dao::Recordset& row) {
  QString r;
  // 17 fields of 20 characters each make 340.
  r.reserve(340);
  r += Text(row, "ItemCode");
  r += Day(row, "InvoiceDate");
  r += Text(row, "InvoiceNumber");
  for (const char* column : {"InvoiceQty", "InvoicePrice", "PersenDiscount", "FixDiscount", "InvoiceTax",
                             "ItemHPP", "ReturnQty"}) {
    r += Number(row, column);
  }
  r += Text(row, "SmallestUnit");
  r += Text(row, "BonusCode");
  r += Number(row, "BonusQty");
  r += Text(row, "BonusSmallestUnit");
  r += Number(row, "BonusHPP");
  r += Number(row, "BonusReturnQty");
  r += Number(row, "BonusValue");
  return r;
}

QString InvoiceItemRecord(const dao::Recordset& row) {
  QString r;
  // 19 fields of 20 characters each make 380.
  r.reserve(380);
  r += Text(row, "ItemCode");
  r += Day(row, "InvoiceDate");
  r += Text(row, "OutletCode");
  r += Number(row, "InvoiceQty");
  r += Number(row, "InvoicePrice", 9);
  r += Number(row, "PersenDiscount", 9);
  r += Number(row, "FixDiscount", 3);
  r += Number(row, "InvoiceTax", 9);
  r += Number(row, "ItemHPP", 9);
  r += Number(row, "ReturnQty");
  r += Text(row, "SmallestUnit");
  r += Text(row, "BonusCode");
  r += Number(row, "BonusQty");
  r += Text(row, "BonusSmallestUnit");
  r += Number(row, "BonusHPP", 9);
  r += Number(row, "BonusReturnQty");
  r += Number(row, "BonusValue", 4);
  r += Number(row, "OtherFixDiscount", 4);
  r += Number(row, "PercentDiscountValue", 9);
  return r;
}

QString InvoiceNumberPattern(const QString& clientPattern) {
  QString pattern;
  for (const QChar c : clientPattern) {
    // Each "#" and "[" is bracketed so it matches only itself, so "A#1[" becomes "A[#]1[[]". Every
    // other character, "*" and "?" included, passes through unchanged.
    if (c == QLatin1Char('#') || c == QLatin1Char('[')) {
      pattern += QLatin1Char('[') + c + QLatin1Char(']');
    } else {
      pattern += c;
    }
  }
  return pattern;
}

QCoro::Task<> SendInvoiceListOutlet(InvoiceContext& ctx, net::ConnRef conn, QByteArray command) {
  const QString text = text::FromWire(command);
  // The outlet is read from 25..44 and the pattern from 45..64, each trimmed.
  const QString outlet = text::Trim(text::Mid(text, 25, kWidth));
  const QString pattern = text::Trim(text::Mid(text, 45, kWidth));
  const auto period = conn.connection().env().timings.shortReplyPeriod;
  if (auto summary = ctx.openers.OpenFileKartuPiutang(conn.slot()); summary.ok()) {
    dao::Database db = *summary;
    // The date index is ensured before the query, which is ordered by date and then invoice
    // number.
    EnsureItemHPPDateIndex(db, ctx.siteSuffix());
    dao::Query query(ItemHPPTable(ctx.siteSuffix()));
    // An empty pattern lists every row of the outlet.
    if (pattern.isEmpty()) {
      query.where("OutletCode = ?", {dao::Value::text(outlet)});
    } else {
      query.where("OutletCode = ? And InvoiceNumber Like ?",
                  {dao::Value::text(outlet), dao::Value::text(InvoiceNumberPattern(pattern))});
    }
    query.orderBy("InvoiceDate, InvoiceNumber");
    if (auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot); rows.ok()) {
      // A summary file or recordset that cannot be opened sends no rows, so the client receives
      // only the closing message, as for an empty list.
      if (!co_await SendRows(conn, std::move(rows).value(), kListRecord, &InvoiceListRecord)) co_return;
    }
  }
  co_await net::EndOfStream(conn, kListEnd, period, false);
}

QCoro::Task<> SendInvoiceItems(InvoiceContext& ctx, net::ConnRef conn, QByteArray command) {
  const QString text = text::FromWire(command);
  // A length that is negative or no number reads as 0: no invoice has an empty number.
  const int length = std::max<int>(0, text::ToInt16(text::ParseNumber(text::Mid(text, 74, 2))).value_or(0));
  const QString outlet = text::Trim(text::Mid(text, 54, kWidth));
  // The number starts at 76 and is as long as the length says, then trimmed.
  const QString number = text::Trim(text::Mid(text, 76, length));
  const auto period = conn.connection().env().timings.replyPeriod;
  if (!number.isEmpty()) {
    if (auto summary = ctx.openers.OpenFileKartuPiutang(conn.slot()); summary.ok()) {
      dao::Database db = *summary;
      dao::Query query(ItemHPPTable(ctx.siteSuffix()));
      query.where("InvoiceNumber = ? And OutletCode = ?",
                  {dao::Value::text(number), dao::Value::text(outlet)});
      auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
      // Both an open failure and an empty result fall through to the not-found message.
      if (rows.ok() && !rows->eof()) {
        if (!co_await SendRows(conn, std::move(rows).value(), kItemRecord, &InvoiceItemRecord)) co_return;
        co_await net::EndOfStream(conn, kItemsEnd, period, false);
        co_return;
      }
    }
  }
  co_await net::EndOfStream(conn, kNotFound, period, false);
}

}  // namespace si::invoice
