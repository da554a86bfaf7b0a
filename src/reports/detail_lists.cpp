#include <cmath>
#include <optional>

#include "net/connection.h"
#include "net/report_stream.h"
#include "reports/ar_reports.h"
#include "reports/detail_reports.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::reports {

namespace {

using text::Mid;
using text::Trim;

const QString kPendingRecord = QStringLiteral("@@SendingARReportDetailPending@@");
const QByteArray kPendingEnd = QByteArrayLiteral("@@EOF-ARReportDetailPending@@");
const QString kPaymentRecord = QStringLiteral("@@SendingPaymentCNCustomer@@");
const QByteArray kPaymentEnd = QByteArrayLiteral("@@EOF-SendingPaymentCN@@");

// The request field k (from 1) of 20 characters after the token, trimmed.
QString RequestField(const QString& rest, int k) {
  return Trim(Mid(rest, 1 + 20 * (k - 1), 20));
}

// A whole number as a key the query compares with; nullopt for anything else ("13 Or 1=1" included).
std::optional<double> WholeNumber(const QString& text) {
  const std::optional<double> value = text::ParseNumberStrict(text);
  if (!value || *value != std::floor(*value)) return std::nullopt;
  return value;
}

net::StreamRules ListRules(const net::ConnRef& conn, net::StreamRules::OnTimeout onTimeout) {
  net::StreamRules rules;
  rules.field = net::AckField::Report;
  rules.onTimeout = onTimeout;
  rules.period = rules.firstPeriod = conn.connection().env().timings.replyPeriod;
  return rules;
}

// The pending rows a request asks for; nullopt for a request that names no rows (an unknown flag or
// form, a date that is no number), which gets the end message alone.
std::optional<dao::Query> PendingQuery(const QString& site, const QString& rest) {
  const QString flag = RequestField(rest, 1);
  const QString form = RequestField(rest, 3);
  const QString text = RequestField(rest, 4);
  const QString group = RequestField(rest, 5);
  if (flag != QLatin1String("0") && flag != QLatin1String("1")) return std::nullopt;
  std::optional<double> day;
  if (flag == QLatin1String("1")) {
    day = text::ParseNumberStrict(RequestField(rest, 2));
    if (!day) return std::nullopt;
  }
  dao::Query query(QStringLiteral("PendingDetailARCard") + site);
  const dao::Value date = day ? dao::Value::date(*day) : dao::Value::null();
  if (form == QLatin1String("0")) {
    if (day) query.where("DateTRN = ?", {date});
  } else if (form == QLatin1String("1")) {
    if (day)
      query.where("InStr(ReferenceNumber, ?) > 0 And DateTRN = ?", {dao::Value::text(text), date});
    else
      query.where("InStr(ReferenceNumber, ?) > 0", {dao::Value::text(text)});
  } else if (form == QLatin1String("2")) {
    // The client's own pattern, its wildcards kept.
    if (day)
      query.where("CustomerCode LIKE ? And GroupProduct = ? And DateTRN = ?",
                  {dao::Value::text(text), KeyValue(group), date});
    else
      query.where("CustomerCode LIKE ? And GroupProduct = ?", {dao::Value::text(text), KeyValue(group)});
  } else {
    return std::nullopt;
  }
  query.orderBy("DateTRN, NumberTRN");
  return query;
}

QString PaymentCNRecord(const dao::Recordset& row) {
  QString record;
  record.reserve(220);
  record += DayNumberField(ValueOf(row, QStringLiteral("DateTRN")));
  record += TextField(TextOf(row, QStringLiteral("NumberTRN")));
  record += NumberField(NumberOf(row, QStringLiteral("TypeOfTRN")));
  record += TextField(TextOf(row, QStringLiteral("ReferenceNumber")));
  record += DayNumberField(ValueOf(row, QStringLiteral("PaymentDate")));
  record += NumberField(NumberOf(row, QStringLiteral("PaymentAmount")));
  record += NumberField(NumberOf(row, QStringLiteral("CreditNoteAmount")));
  record += text::PadRight(TextOf(row, QStringLiteral("DocumentName")), kFieldWidth);
  record += text::PadRight(TextOf(row, QStringLiteral("DocumentNote")), kFieldWidth);
  record += SingleField(NumberOf(row, QStringLiteral("ServerConfirmNumber")));
  record += NumberField(NumberOf(row, QStringLiteral("CreditTerm")));
  return record;
}

// Streams the rows of the query, one record a message, then the end message; a client's stop or a walk
// that breaks off ends without it. A query that does not open sends the end message alone.
QCoro::Task<> StreamRows(net::ConnRef conn, dao::Database db, std::optional<dao::Query> query,
                         net::StreamRules rules, QString token, QString (*record)(const dao::Recordset&),
                         QByteArray endText) {
  conn.state().AckStateReport = 0;
  net::ReportStream stream(conn, rules);
  if (query) {
    if (auto rows = db.openRecordset(*query, dao::RecordsetType::Snapshot); rows.ok()) {
      while (!rows->eof()) {
        if (!co_await stream.record(text::ToWire(token + record(*rows))) || !rows->moveNext()) co_return;
      }
      rows->close();
    }
  }
  co_await stream.end(std::move(endText));
}

QString PendingRecord(const dao::Recordset& row) {
  return InvoiceFields(row, TypePlace::Wide) + TextField(TextOf(row, QStringLiteral("CustomerCode")));
}

}  // namespace

QCoro::Task<> SendPendingARDetailReport(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  conn.state().AckText.clear();
  dao::Database db = Require(ctx.openers.OpenFileInvoiceOnline(conn.slot()));
  co_await StreamRows(conn, db, PendingQuery(ctx.siteSuffix(), request.receiveBuffer),
                      ListRules(conn, net::StreamRules::OnTimeout::AlwaysResend), kPendingRecord, &PendingRecord,
                      kPendingEnd);
}

QCoro::Task<> SendPaymentCNCustomer(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  dao::Database db = Require(ctx.openers.OpenFileInvoiceOnline(conn.slot()));
  const QString& rest = request.receiveBuffer;
  const QString kind = RequestField(rest, 1);
  const std::optional<double> type = WholeNumber(kind);
  const std::optional<double> day = text::ParseNumberStrict(RequestField(rest, 4));
  std::optional<dao::Query> query;
  // A kind or a day that is no number selects nothing.
  if (type && day) {
    query.emplace(ARCardTable(ctx.siteSuffix()));
    const dao::Value customer = KeyValue(RequestField(rest, 2));
    const dao::Value number = KeyValue(RequestField(rest, 3));
    if (kind == QLatin1String("12")) {
      query->where("(TypeOfTRN = 12 Or TypeOfTRN = 22) And CustomerCode = ? And NumberTRN = ? And DateTRN = ?",
                   {customer, number, dao::Value::date(*day)});
    } else {
      query->where("TypeOfTRN = ? And CustomerCode = ? And NumberTRN = ? And DateTRN = ?",
                   {dao::Value::dbl(*type), customer, number, dao::Value::date(*day)});
    }
    query->orderBy("DateTRN, NumberTRN");
  }
  // A record whose acknowledgement does not come in time is not sent again.
  co_await StreamRows(conn, db, std::move(query), ListRules(conn, net::StreamRules::OnTimeout::MoveOn),
                      kPaymentRecord, &PaymentCNRecord, kPaymentEnd);
}

}  // namespace si::reports
