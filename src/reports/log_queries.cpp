/*
 * Three period logs (payments, AR-direct invoices and direct credit notes) share one streaming
 * path. Each public entry hands a LogMember descriptor to SendLog. SendLog parses the
 * fixed-position request with ParseLogQueryRequest, builds the table name from the member's
 * prefix, the period key and the site suffix, and gets a statement from LogQuery. Each row of the
 * opened history database becomes a record through RowMessage and is sent through a ReportStream
 * that waits for acknowledgements. The member's end token closes the stream even when no
 * statement, file or table could be opened, and stops it only if a record send fails.
 */
#include "reports/log_queries.h"

#include <QDate>

#include <span>

#include "dao/query.h"
#include "net/connection.h"
#include "net/report_stream.h"
#include "reports/ar_reports.h"
#include "reports/sales_analysis.h"
#include "text/cp1252.h"
#include "text/day_serial.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::reports {

namespace {

// A selectable column: its pattern condition alone and after the day.
struct Selectable {
  // Used when the request carries no day; dayAndPattern binds the day value first and the pattern
  // second, the order LogQuery passes them in.
  dao::SqlFragment pattern;
  dao::SqlFragment dayAndPattern;
};

// Selector n picks entry n - 1, so the order of entries fixes which selector number names which
// column; selector 0 applies no column filter.
const Selectable kInvoiceLogColumns[] = {
    {"NumberTRN LIKE ?", "DateTRN = ? And NumberTRN LIKE ?"},
    {"DualAgreeNumber LIKE ?", "DateTRN = ? And DualAgreeNumber LIKE ?"},
    {"UnderSubRoute LIKE ?", "DateTRN = ? And UnderSubRoute LIKE ?"},
    {"CustomerCode LIKE ?", "DateTRN = ? And CustomerCode LIKE ?"},
    {"CustomerType LIKE ?", "DateTRN = ? And CustomerType LIKE ?"},
    {"SalesmanCode LIKE ?", "DateTRN = ? And SalesmanCode LIKE ?"},
};

// The payment log's columns, reached by selectors 1 to 8.
const Selectable kPaymentLogColumns[] = {
    {"ReferenceNumber LIKE ?", "DateTRN = ? And ReferenceNumber LIKE ?"},
    {"DocumentName LIKE ?", "DateTRN = ? And DocumentName LIKE ?"},
    {"DocumentNote LIKE ?", "DateTRN = ? And DocumentNote LIKE ?"},
    {"CollectedBy LIKE ?", "DateTRN = ? And CollectedBy LIKE ?"},
    {"CustomerCode LIKE ?", "DateTRN = ? And CustomerCode LIKE ?"},
    {"CustomerType LIKE ?", "DateTRN = ? And CustomerType LIKE ?"},
    {"PayToInvoiceNumber LIKE ?", "DateTRN = ? And PayToInvoiceNumber LIKE ?"},
    {"TransactionNumber LIKE ?", "DateTRN = ? And TransactionNumber LIKE ?"},
};

// How RowMessage writes a non-null value: Text as a text field, Number through NumberField, Date
// as a day number (blanks when the value is text), and Confirmation as the computer-name text of
// ConfirmationText.
enum class Form { Text, Number, Date, Confirmation };

struct RowField {
  const char* column;
  Form form;
};

// Order here is the order of the fields in each sent record after the record token, so moving an
// entry changes the record layout.
const RowField kInvoiceLogRow[] = {
    {"DateTRN", Form::Date},
    {"NumberTRN", Form::Text},
    {"DualAgreeNumber", Form::Text},
    {"ServerConfirmNumber", Form::Confirmation},
    {"UnderSubRoute", Form::Text},
    {"CustomerCode", Form::Text},
    {"CustomerType", Form::Text},
    {"CreditTerm", Form::Number},
    {"CreditRemain", Form::Number},
    {"SalesmanCode", Form::Text},
    {"NumberOfItems", Form::Number},
    {"PaymentMethod", Form::Number},
    {"TermOfPayment", Form::Number},
    {"NominalValue", Form::Number},
    {"AllDiscountValue", Form::Number},
    {"TaxValue", Form::Number},
    {"OtherFixDiscountValue", Form::Number},
};

// The invoice row followed by Hierarchie and Division.
const RowField kCreditNoteLogRow[] = {
    {"DateTRN", Form::Date},
    {"NumberTRN", Form::Text},
    {"DualAgreeNumber", Form::Text},
    {"ServerConfirmNumber", Form::Confirmation},
    {"UnderSubRoute", Form::Text},
    {"CustomerCode", Form::Text},
    {"CustomerType", Form::Text},
    {"CreditTerm", Form::Number},
    {"CreditRemain", Form::Number},
    {"SalesmanCode", Form::Text},
    {"NumberOfItems", Form::Number},
    {"PaymentMethod", Form::Number},
    {"TermOfPayment", Form::Number},
    {"NominalValue", Form::Number},
    {"AllDiscountValue", Form::Number},
    {"TaxValue", Form::Number},
    {"OtherFixDiscountValue", Form::Number},
    {"Hierarchie", Form::Text},
    {"Division", Form::Text},
};

// No Confirmation field here: SIConfirmNumber is sent as plain text.
const RowField kPaymentLogRow[] = {
    {"DateTRN", Form::Date},
    {"TransactionNumber", Form::Text},
    {"ReferenceDate", Form::Date},
    {"ReferenceNumber", Form::Text},
    {"DocumentName", Form::Text},
    {"DocumentNote", Form::Text},
    {"CollectedBy", Form::Text},
    {"CustomerCode", Form::Text},
    {"CustomerType", Form::Text},
    {"CreditLimit", Form::Number},
    {"CreditRemain", Form::Number},
    {"PaymentAmount", Form::Number},
    {"PayToInvoiceNumber", Form::Text},
    {"OriginalInvoiceValue", Form::Number},
    {"SalesInvoiceBalance", Form::Number},
    {"NewBalance", Form::Number},
    {"SIConfirmNumber", Form::Text},
};

struct LogMember {
  const char* tablePrefix;
  const char* recordToken;
  const char* endToken;
  // Indexed by selector - 1 in LogQuery.
  std::span<const Selectable> columns;
  bool negativeSelectsNone;  // a negative selector: no column filter (else: no column at all)
  dao::SqlFragment order;
  std::span<const RowField> row;
};

// Negative selectors are rejected here, so such a request gets only the end token.
const LogMember kPaymentLog{"ARServerLogPayment",
                            "@@SendingARPaymentLogFromServer@@",
                            "@@EOF-ARPaymentLogFromServer@@",
                            kPaymentLogColumns,
                            false,
                            "DateTRN, TransactionNumber",
                            kPaymentLogRow};
// A negative selector becomes 0 here: every row of the day, or of the whole table when no day is
// given.
const LogMember kARDirectLog{"InvoiceLogFilePeriod",
                             "@@SendingARDirectLogFromServer@@",
                             "@@EOF-ARDirectLogFromServer@@",
                             kInvoiceLogColumns,
                             true,
                             "DateTRN, NumberTRN",
                             kInvoiceLogRow};
const LogMember kCreditNoteLog{"InvoiceLogCNDirectFilePeriod",
                               "@@SendingCNDirectLogFromServer@@",
                               "@@EOF-CNDirectLogFromServer@@",
                               kInvoiceLogColumns,
                               true,
                               "DateTRN, NumberTRN",
                               kCreditNoteLogRow};

// The statement of a request; nullopt when a number is bad or the selector names no column.
std::optional<dao::Query> LogQuery(const LogMember& member, const LogQueryRequest& r, const QString& table) {
  // A date flag or selector that did not fit its integer type yields no statement.
  if (!r.dateFlag || !r.selector) return std::nullopt;
  int selector = *r.selector;
  // Example: selector -3 becomes 0 for the AR-direct log but stays -3 for the payment log and is
  // rejected; selector 7 exceeds the six invoice columns and is rejected, while 6 picks
  // SalesmanCode.
  if (selector < 0 && member.negativeSelectsNone) selector = 0;
  if (selector < 0 || selector > static_cast<int>(member.columns.size())) return std::nullopt;
  std::optional<double> day;
  // Only a flag of 1 or more restricts to a day; 0 or a negative flag leaves the day out, and then
  // the day text is not read at all.
  if (*r.dateFlag >= 1) {
    day = LogQueryDay(r.dateText);
    if (!day) return std::nullopt;
  }
  dao::Query query(table);
  // Always bound as text; ParseLogQueryRequest has already replaced an empty pattern with "*".
  const dao::Value pattern = dao::Value::text(r.pattern);
  // Selector 0 with no day adds no condition, so every row of the table is read.
  if (selector == 0) {
    if (day) query.where("DateTRN = ?", {dao::Value::date(*day)});
  } else {
    const Selectable& column = member.columns[selector - 1];
    if (day)
      query.where(column.dayAndPattern, {dao::Value::date(*day), pattern});
    else
      query.where(column.pattern, {pattern});
  }
  query.orderBy(member.order);
  return query;
}

// The record is the member's token followed by one field per RowField, in table order.
QString RowMessage(const LogMember& member, const dao::Recordset& row, const QString& computerName) {
  QString message = QLatin1String(member.recordToken);
  for (const RowField& field : member.row) {
    const QString column = QLatin1String(field.column);
    const dao::Value value = ValueOf(row, column);
    // A column without value is blanks, whatever its form.
    if (value.isNull()) {
      // kFieldWidth blanks keep the later fields at their positions.
      message += QString(kFieldWidth, QLatin1Char(' '));
      continue;
    }
    switch (field.form) {
      case Form::Text:
        message += TextField(value.toTextOr(QString()));
        break;
      case Form::Number:
        // A value that is not numeric is written as 0.
        message += NumberField(value.toDoubleOr(0));
        break;
      case Form::Date:
        message += DayNumberField(value);
        break;
      case Form::Confirmation:
        message += TextField(ConfirmationText(computerName, value.toDoubleOr(0)));
        break;
    }
  }
  return message;
}

QCoro::Task<> SendLog(const LogMember& member, ReportContext& ctx, QString computerName,
                      net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  const LogQueryRequest r = ParseLogQueryRequest(request.receiveBuffer);
  // The three parts are joined with no separator.
  const QString table = QLatin1String(member.tablePrefix) + r.periodKey + ctx.siteSuffix();

  // Acknowledgements are read from the SA field, the acknowledgement number counts delivered
  // records, and the first and later records use the environment's reply period.
  net::StreamRules rules;
  rules.field = net::AckField::SA;
  rules.delivered = net::StreamRules::Delivered::CountIsAckNumber;
  rules.period = rules.firstPeriod = conn.connection().env().timings.replyPeriod;
  net::ReportStream stream(conn, rules);

  // A bad number, a missing file or table or a statement that does not open: the end message alone.
  if (const auto query = LogQuery(member, r, table)) {
    // The year's history database is opened by the period key; when it is not open, only the end
    // token is sent.
    dao::Database history = OpenNamedYearForQuery(ctx, r.periodKey);
    if (history.isOpen()) {
      if (auto rows = history.openRecordset(*query, dao::RecordsetType::Snapshot); rows.ok()) {
        while (!rows->eof()) {
          // A failed send returns at once, so no end token follows it.
          if (!co_await stream.record(text::ToWire(RowMessage(member, *rows, computerName)))) co_return;
          // A failed move ends the loop as end-of-rows would.
          if (!rows->moveNext()) break;
        }
        rows->close();
      }
    }
  }
  co_await stream.end(QByteArray(member.endToken));
}

}  // namespace

// Reads 20-character slots starting at 21, 41, 61 and 81, as text::Mid counts them; characters 9
// to 20 are not read.
LogQueryRequest ParseLogQueryRequest(const QString& text) {
  LogQueryRequest r;
  r.periodKey = text.left(8);
  r.dateFlag = text::ToInt32(text::ParseNumber(text::Trim(text::Mid(text, 21, 20))));
  r.dateText = text::Trim(text::Mid(text, 41, 20));
  r.selector = text::ToInt16(text::ParseNumber(text::Trim(text::Mid(text, 61, 20))));
  r.pattern = text::Trim(text::Mid(text, 81, 20));
  // An empty pattern becomes "*".
  if (r.pattern.isEmpty()) r.pattern = QStringLiteral("*");
  return r;
}

std::optional<double> LogQueryDay(const QString& text) {
  // Only text longer than two characters and wrapped in '#' is taken as a date; "##" falls through
  // to the strict number parse.
  if (text.size() > 2 && text.startsWith(QLatin1Char('#')) && text.endsWith(QLatin1Char('#'))) {
    // An inner text that does not match M/d/yyyy gives nullopt rather than a number parse.
    const QDate date = QDate::fromString(text.mid(1, text.size() - 2), QStringLiteral("M/d/yyyy"));
    if (!date.isValid()) return std::nullopt;
    return text::DayNumber(date);
  }
  return text::ParseNumberStrict(text);
}

QString ConfirmationText(const QString& computerName, double confirmNumber) {
  const QString digits =
      QStringLiteral("0000000") + text::Trim(text::SingleText(static_cast<float>(confirmNumber)));
  return computerName + QStringLiteral("/SI/") + digits.right(7);
}

QCoro::Task<> SendARPaymentLogFromServer(ReportContext& ctx, QString computerName,
                                         net::ReportRequest request) {
  // Each of the three entries only picks its descriptor; all other work is in SendLog.
  return SendLog(kPaymentLog, ctx, std::move(computerName), std::move(request));
}

QCoro::Task<> SendARDirectLogFromServer(ReportContext& ctx, QString computerName,
                                        net::ReportRequest request) {
  return SendLog(kARDirectLog, ctx, std::move(computerName), std::move(request));
}

QCoro::Task<> SendDirectCreditNoteLog(ReportContext& ctx, QString computerName, net::ReportRequest request) {
  return SendLog(kCreditNoteLog, ctx, std::move(computerName), std::move(request));
}

}  // namespace si::reports
