/*
 * Streams the invoice headers of one period's log table as fixed-width records, filtered by an
 * optional day, a payment kind and one of ten column selectors. ParseHeaderLogRequest reads the
 * request slots, and HeaderLogQuery picks a prebuilt WHERE fragment and builds its parameter list.
 * SendInvoiceLogFromServer selects only the columns the table has and maps them once with
 * InvoiceHeaderLogPlaces. It frames each record itself instead of using a report stream.
 * SendHeaderRecord waits on the slot's AckStateSA for each record and resends when needed,
 * comparing the slot's SentCount with its AckNumber.
 */
#include "reports/invoice_log.h"

#include <optional>

#include "dao/query.h"
#include "dao/tabledef.h"
#include "net/connection.h"
#include "net/frame.h"
#include "net/report_stream.h"
#include "net/slot_state.h"
#include "net/state_wait.h"
#include "reports/ar_reports.h"
#include "reports/sales_analysis.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::reports {

namespace {

const QString kRecord = QStringLiteral("@@SendingInvoiceLogFromServer@@");
const QByteArray kEnd = QByteArrayLiteral("@@EOF-InvoiceLogFromServer@@");

// Status and Group are special forms: Status goes through NumberFieldKeepBlank, and Group turns
// "$General$" into "General".
enum class Form { Text, Number, Single, Date, Status, Group };

struct HeaderField {
  const char* column;
  int width;
  Form form;
};

// Fields 52 on are columns that period tables of older versions lack; a missing column reads blank
// as a Null does, so the earlier ones need no other rule.
const HeaderField kHeaderFields[] = {
    {"DateInvoice", 20, Form::Date},
    {"NumberInvoice", 20, Form::Text},
    {"OutletCode", 20, Form::Text},
    {"OutletType", 20, Form::Text},
    {"OutletName", 50, Form::Text},
    {"UnderSubRoute", 20, Form::Text},
    {"CreditTerm", 20, Form::Number},
    {"CreditLimit", 20, Form::Number},
    {"CreditRemain", 20, Form::Number},
    {"ReferenceNumber", 20, Form::Text},
    {"SalesmanCode", 20, Form::Text},
    {"SalesmanTitle", 20, Form::Text},
    {"TermOfPayment", 20, Form::Number},
    {"PaymentMethod", 20, Form::Number},
    {"TotalItemDiscountAmount", 20, Form::Number},
    {"TotalTaxAmount", 20, Form::Number},
    {"NumberOfItem", 20, Form::Number},
    {"SubTotalAmount", 20, Form::Number},
    {"TotalExtraDiscountAmount", 20, Form::Number},
    {"TotalNetValue", 20, Form::Number},
    {"TotalCOGS", 20, Form::Number},
    {"TypeOfThisFile", 20, Form::Number},
    {"WareHouseCode", 20, Form::Text},
    {"DetailRecNoStart", 20, Form::Single},
    {"DetailRecNoEnd", 20, Form::Single},
    {"ServerConfirmNumber", 20, Form::Number},
    {"CompanyName", 50, Form::Text},
    {"CompanyAddress1", 50, Form::Text},
    {"CompanyAddress2", 50, Form::Text},
    {"CompanyCity", 20, Form::Text},
    {"CompanyRegion", 20, Form::Text},
    {"CompanyCountry", 20, Form::Text},
    {"CompanyZip", 20, Form::Text},
    {"CompanyTaxCode", 20, Form::Text},
    {"CompanyTaxNumberStart", 20, Form::Text},
    {"CompanyTaxNumberEnd", 20, Form::Text},
    {"CompanyTaxNumberUsed", 20, Form::Text},
    {"CompanyTaxAssignedNumber", 50, Form::Text},
    {"CompanyTaxAssignedDate", 50, Form::Text},
    {"TaxNumber", 50, Form::Text},
    {"OtherTaxProperties", 50, Form::Text},
    {"CustTaxNumber", 20, Form::Text},
    {"CustAddr1", 50, Form::Text},
    {"CustAddr2", 50, Form::Text},
    {"CustCity", 20, Form::Text},
    {"CustRegion", 20, Form::Text},
    {"CustCountry", 20, Form::Text},
    {"CustZip", 20, Form::Text},
    {"CustPhone1", 20, Form::Text},
    {"CustPhone2", 20, Form::Text},
    {"CustFax", 20, Form::Text},
    {"CustTaxName", 50, Form::Text},
    {"CustTaxAddr1", 50, Form::Text},
    {"CustTaxAddr2", 50, Form::Text},
    {"CustTaxCity", 20, Form::Text},
    {"CustTaxRegion", 20, Form::Text},
    {"CustTaxCountry", 20, Form::Text},
    {"CustTaxZip", 20, Form::Text},
    {"Status", 20, Form::Status},
    {"CustGroupCode", 20, Form::Text},
    {"OutletTypeName", 50, Form::Text},
    {"WarehouseName", 50, Form::Text},
    {"CustGroupName", 50, Form::Text},
    {"SupervisorCode", 20, Form::Text},
    {"SupervisorName", 50, Form::Text},
    {"RefTaxInvCode", 20, Form::Text},
    {"RefTaxInvNumber", 20, Form::Text},
    {"GrossSales", 20, Form::Number},
    {"SecondDate", 20, Form::Date},
    {"UserID", 20, Form::Text},
    {"GroupProduct", 20, Form::Group},
    {"CallsBy", 20, Form::Text},
};

// The request after the token.
struct HeaderLogRequest {
  QString periodKey;
  QString date;                    // trimmed; "" for no day
  std::optional<qint16> selector;  // nullopt: beyond 16 bits
  QString pattern;
  // Kinds 0 to 3 are accepted. HeaderLogQuery rejects any other value, so only the end token is
  // sent.
  std::optional<qint32> paymentKind;  // nullopt: not a number, or beyond 32 bits
  bool bySecondDate = false;
};

// Reads the request slots: the period key is the first eight characters, then 20-character slots
// start at 21 (date), 41 (selector), 61 (pattern), 81 (payment kind) and 101 (second-date flag).
HeaderLogRequest ParseHeaderLogRequest(const QString& text) {
  HeaderLogRequest r;
  r.periodKey = text.left(8);
  r.date = text::Trim(text::Mid(text, 21, 20));
  r.selector = text::ToInt16(text::ParseNumber(text::Trim(text::Mid(text, 41, 20))));
  r.pattern = text::Trim(text::Mid(text, 61, 20));
  if (const auto kind = text::ParseNumberStrict(text::Trim(text::Mid(text, 81, 20))))
    r.paymentKind = text::ToInt32(*kind);
  // Only a flag slot holding exactly 1 asks for SecondDate.
  r.bySecondDate = text::ParseNumber(text::Trim(text::Mid(text, 101, 20))) == 1;
  return r;
}

// The column condition of a selector: a plain LIKE on a column, or one of two expressions.
enum class ColumnCondition { None, Like, TaxNumberGiven, TrimmedGroup };

struct Selector {
  ColumnCondition condition;
  const char* column;
};

// Selector n from 1 to 10 uses entry n - 1. Any other value means no column condition, with
// NumberInvoice filling {1}.
const Selector kSelectors[] = {
    {ColumnCondition::Like, "SalesmanCode"},  {ColumnCondition::Like, "UnderSubRoute"},
    {ColumnCondition::Like, "NumberInvoice"}, {ColumnCondition::Like, "ReferenceNumber"},
    {ColumnCondition::Like, "WareHouseCode"}, {ColumnCondition::Like, "CustTaxNumber"},
    {ColumnCondition::Like, "Status"},        {ColumnCondition::TrimmedGroup, "GroupProduct"},
    {ColumnCondition::Like, "OutletCode"},    {ColumnCondition::Like, "CallsBy"},
};

// The conditions by day (with or without), payment (all, one method without credit notes, credit
// notes) and column condition. {0} is the date column, {1} the selected column. Parameters in order:
// the day, the payment method and the credit-note pattern, the column pattern.
#define SI_DAY "{0} = ?"
#define SI_METHOD "PaymentMethod = ? And NumberInvoice NOT LIKE ?"
#define SI_NOTES "NumberInvoice LIKE ?"
#define SI_LIKE "{1} LIKE ?"
#define SI_TAX "Len(Trim(CustTaxNumber)) > 0 And CustTaxNumber LIKE ?"
#define SI_GROUP "Trim(GroupProduct) LIKE ?"
struct ConditionRow {
  dao::SqlFragment byColumn[4];  // None, Like, TaxNumberGiven, TrimmedGroup
};
const ConditionRow kWithoutDay[3] = {
    {{"", SI_LIKE, SI_TAX, SI_GROUP}},
    {{SI_METHOD, SI_METHOD " And " SI_LIKE, SI_METHOD " And " SI_TAX, SI_METHOD " And " SI_GROUP}},
    {{SI_NOTES, SI_NOTES " And " SI_LIKE, SI_NOTES " And " SI_TAX, SI_NOTES " And " SI_GROUP}},
};
const ConditionRow kWithDay[3] = {
    {{SI_DAY, SI_DAY " And " SI_LIKE, SI_DAY " And " SI_TAX, SI_DAY " And " SI_GROUP}},
    {{SI_DAY " And " SI_METHOD, SI_DAY " And " SI_METHOD " And " SI_LIKE,
      SI_DAY " And " SI_METHOD " And " SI_TAX, SI_DAY " And " SI_METHOD " And " SI_GROUP}},
    {{SI_DAY " And " SI_NOTES, SI_DAY " And " SI_NOTES " And " SI_LIKE,
      SI_DAY " And " SI_NOTES " And " SI_TAX, SI_DAY " And " SI_NOTES " And " SI_GROUP}},
};
#undef SI_DAY
#undef SI_METHOD
#undef SI_NOTES
#undef SI_LIKE
#undef SI_TAX
#undef SI_GROUP

// The statement on the week's table; nullopt for a bad number or payment kind (the end token alone).
std::optional<dao::Query> HeaderLogQuery(const HeaderLogRequest& r, const QString& table,
                                         bool hasSecondDate) {
  if (!r.selector || !r.paymentKind || *r.paymentKind < 0 || *r.paymentKind > 3) return std::nullopt;
  std::optional<double> day;
  if (!r.date.isEmpty()) {
    day = text::ParseNumberStrict(r.date);
    // A date that is given but is not a strict number returns nullopt, rather than dropping the
    // day test.
    if (!day) return std::nullopt;
  }
  Selector selector{ColumnCondition::None, "NumberInvoice"};
  if (*r.selector >= 1 && *r.selector <= 10) selector = kSelectors[*r.selector - 1];
  // Selector 6 with the pattern "*" also requires a non-blank tax number. Any other pattern uses
  // the plain LIKE.
  if (*r.selector == 6 && r.pattern == QLatin1String("*"))
    selector.condition = ColumnCondition::TaxNumberGiven;

  dao::Query query(table);
  (void)query.column(QLatin1String(r.bySecondDate && hasSecondDate ? "SecondDate" : "DateInvoice"));
  (void)query.column(QLatin1String(selector.column));
  // Kind 0 means all invoices (row 0). Kinds 1 and 2 mean method 0 or 1 without credit notes (row
  // 1). Kind 3 means credit notes only (row 2).
  const int payment = *r.paymentKind == 0 ? 0 : (*r.paymentKind == 3 ? 2 : 1);
  std::vector<dao::Value> parameters;
  if (day) parameters.push_back(dao::Value::date(*day));
  if (payment == 1) {
    parameters.push_back(dao::Value::integer(*r.paymentKind - 1));
    parameters.push_back(dao::Value::text(QStringLiteral("*/C*")));
  } else if (payment == 2) {
    parameters.push_back(dao::Value::text(QStringLiteral("*/C*")));
  }
  if (selector.condition != ColumnCondition::None) parameters.push_back(dao::Value::text(r.pattern));
  const ConditionRow& row = (day ? kWithDay : kWithoutDay)[payment];
  // Reached only with no day, kind 0 and no column condition: the whole table is sent, ordered by
  // the date column and then the number.
  if (parameters.empty()) return query.orderBy("{0}, NumberInvoice");
  query.where(row.byColumn[static_cast<int>(selector.condition)], std::move(parameters));
  query.orderBy("{0}, NumberInvoice");
  return query;
}

// One record under this query's acknowledgement rules: the first wait of each record is the long
// one, a record still on its way is waited for under the watchdog. Stop: the client is gone, the end
// token is still tried; EndNow: the query ends without it.
enum class Outcome { Delivered, Stop, EndNow };

// Resolves with the first nonzero AckStateSA. The lambda keeps a pointer to the slot state, so
// that state must outlive the wait.
net::StateWait<double> AckLeavesZero(const net::ConnRef& conn) {
  const net::SlotState* s = &conn.state();
  return net::waitState<double>(conn, [s]() -> std::optional<double> {
    return s->AckStateSA != 0 ? std::optional<double>(s->AckStateSA) : std::nullopt;
  });
}

// Sends the frame and waits up to the first-wait period for an acknowledgement. A 5 means Stop.
// Any value other than 10, or a 10 when count already equals AckNumber, means the record was
// delivered. For a 10 with a different count: if nothing is left to write, the frame is resent
// with its flag set under the first-wait watchdog. Otherwise the function waits one reply period:
// a 5 there means EndNow, any value but 10 means delivered, and a 10 leads to one more wait before
// the checks repeat.
QCoro::Task<Outcome> SendHeaderRecord(net::ConnRef conn, QByteArray frame, double count) {
  net::Connection& c = conn.connection();
  const auto first = c.env().timings.firstWaitPeriod;
  const auto further = c.env().timings.replyPeriod;
  auto wait = [&](std::chrono::milliseconds period) {
    // AckStateSA is cleared before the watchdog is armed, so a value left from the previous record
    // is not read as this one's acknowledgement.
    conn.state().AckStateSA = 0;
    c.armWatchdog(period);
    return AckLeavesZero(conn);
  };
  c.sendFrame(frame, false);
  double value = co_await wait(first);
  c.disarmWatchdog();
  for (;;) {
    if (value == 5) co_return Outcome::Stop;
    if (value != 10 || count == conn.state().AckNumber) co_return Outcome::Delivered;
    if (c.bytesToWrite() == 0) {
      conn.state().AckStateSA = 0;
      c.armWatchdog(first);
      c.sendFrame(frame, true);
      value = co_await AckLeavesZero(conn);
      c.disarmWatchdog();
      continue;
    }
    value = co_await wait(further);
    c.disarmWatchdog();
    if (value == 5) co_return Outcome::EndNow;
    if (value != 10) co_return Outcome::Delivered;
    value = co_await wait(further);
    c.disarmWatchdog();
  }
}

}  // namespace

// Gives one column index per header field, in table order, and a negative index for a column the
// recordset lacks. It is computed once so that each record avoids name lookups.
std::vector<int> InvoiceHeaderLogPlaces(const dao::Recordset& rows) {
  std::vector<int> places;
  places.reserve(std::size(kHeaderFields));
  for (const HeaderField& field : kHeaderFields) places.push_back(rows.fieldIndex(QLatin1String(field.column)));
  return places;
}

QString InvoiceHeaderLogRecord(const dao::Recordset& row, const std::vector<int>& places) {
  QString record = kRecord;
  // 1981 characters: 31 for the token plus 1950 for the 72 fields (17 of 50 and 55 of 20).
  record.reserve(1981);
  for (std::size_t k = 0; k < std::size(kHeaderFields); ++k) {
    const HeaderField& field = kHeaderFields[k];
    const dao::Value value = places[k] < 0 ? dao::Value::null() : ValueOf(row, places[k]);
    if (value.isNull()) {
      record.resize(record.size() + field.width, QLatin1Char(' '));
      continue;
    }
    switch (field.form) {
      case Form::Text:
        // Text values are appended as their raw text; any other value is converted to text first.
        if (value.isText())
          AppendTextField(record, value.rawText(), field.width);
        else
          AppendTextField(record, value.toTextOr(QString()), field.width);
        break;
      case Form::Number:
        AppendNumberField(record, value.toDoubleOr(0), field.width);
        break;
      case Form::Single:
        record += SingleField(value.toDoubleOr(0), field.width);
        break;
      case Form::Date:
        record += DayNumberField(value, field.width);
        break;
      case Form::Status:
        record += NumberFieldKeepBlank(value.toDoubleOr(0), field.width);
        break;
      case Form::Group: {
        const QString group = text::Trim(value.toTextOr(QString()));
        AppendTextField(record, group == QLatin1String("$General$") ? QStringLiteral("General") : group,
                        field.width);
        break;
      }
    }
  }
  return record;
}

QCoro::Task<> SendInvoiceLogFromServer(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  const HeaderLogRequest r = ParseHeaderLogRequest(request.receiveBuffer);
  const QString table = QStringLiteral("InvoiceHeaderLogFilePeriod") + r.periodKey + ctx.siteSuffix();

  dao::Recordset rows;
  // A bad number, a missing file or table or a statement that does not open: the end token alone.
  if (r.selector && r.paymentKind) {
    dao::Database history = OpenNamedYearForQuery(ctx, r.periodKey);
    // A closed database is treated the same as a missing table.
    auto tableDef = history.isOpen()
                        ? history.tableDef(table)
                        : dao::Result<dao::TableDef>(dao::makeError(dao::ErrorCode::NoSuchTable, table));
    if (tableDef.ok()) {
      bool hasSecondDate = false;
      for (const dao::Field& f : tableDef->fields()) hasSecondDate |= f.name == QLatin1String("SecondDate");
      if (auto query = HeaderLogQuery(r, table, hasSecondDate)) {
        // Only the record's fields are read: the table's others would be copied into the snapshot for
        // nothing. Fields an older table lacks are left out and read blank.
        std::vector<QString> fields;
        // Names are matched without regard to case. The table's own spelling is kept, in
        // kHeaderFields order.
        for (const HeaderField& field : kHeaderFields) {
          for (const dao::Field& f : tableDef->fields()) {
            if (f.name.compare(QLatin1String(field.column), Qt::CaseInsensitive) == 0) {
              fields.push_back(f.name);
              break;
            }
          }
        }
        query->select(std::move(fields));
        if (auto opened = history.openRecordset(*query, dao::RecordsetType::Snapshot); opened.ok())
          rows = std::move(*opened);
      }
    }
  }

  net::SlotState& s = conn.state();
  // The counters are reset only when there is a record to send; an empty report leaves their
  // earlier values in place.
  if (rows.isOpen() && !rows.eof()) {
    s.SentCount = 0;
    s.AckNumber = 0;
  }
  const QByteArray version = conn.connection().env().identity.versionField;
  const std::vector<int> places = InvoiceHeaderLogPlaces(rows);
  while (rows.isOpen() && !rows.eof()) {
    // The first record's count is 1, and SendHeaderRecord compares it with AckNumber.
    const double count = (conn.state().SentCount += 1);
    // The record is kept in the slot's ReplyText, and the frame is the version field followed by
    // that text.
    conn.state().ReplyText = text::ToWire(InvoiceHeaderLogRecord(rows, places));
    const QByteArray frame = net::FrameMessage(version + conn.state().ReplyText);
    const Outcome outcome = co_await SendHeaderRecord(conn, frame, count);
    // EndNow leaves at once, without closing the rows or sending the end token. Stop still does
    // both.
    if (outcome == Outcome::EndNow) co_return;
    if (outcome == Outcome::Stop) break;
    if (!rows.moveNext()) break;
  }
  rows.close();
  co_await net::EndOfStream(conn, kEnd, conn.connection().env().timings.replyPeriod, true);
  // Set to 1 only after the end token's exchange has finished.
  conn.state().AckStateSA = 1;
}

}  // namespace si::reports
