/*
 * Streams two fixed-width reports from one period's invoice line log table. The table is named
 * from the request's first eight characters plus the site suffix. The item-line report parses a
 * day, an item selector and a discount selector from 20-character slots, then picks its WHERE
 * clause from a table of prebuilt fragments. The invoice report sends the lines of one invoice
 * date and number in NoUrut order, adding bonus item units from a lookup. Both records begin with
 * the same 22 common fields, and both reports send their end token even when no rows are found.
 */
#include "reports/invoice_line_log.h"

#include "dao/query.h"
#include "net/connection.h"
#include "net/report_stream.h"
#include "reports/ar_reports.h"
#include "reports/sales_analysis.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::reports {

namespace {

const QString kItemRecord = QStringLiteral("@@SendingSIDetailItemFromServerLog@@");
const QByteArray kItemEnd = QByteArrayLiteral("@@EOF-SIDetailItemFromServerLog@@");
const QString kLineRecord = QStringLiteral("@@SendingDetailsInvoiceLogFromServer@@");
const QByteArray kLineEnd = QByteArrayLiteral("@@EOF-DetailsInvoiceLogFromServer@@");

enum class Form { Text, Number, Date };

// One column of the common fields: the column name, its width in characters and how its value is
// written. A Null value becomes that many blanks.
struct LineField {
  const char* column;
  int width;
  Form form;
};

// Fields 1 to 22 of both records.
const LineField kCommonFields[] = {
    {"InvoiceDate", 20, Form::Date},
    {"InvoiceNumber", 20, Form::Text},
    {"StressedItemCode", 20, Form::Number},
    {"ItemCode", 20, Form::Text},
    {"ItemDesc", 50, Form::Text},
    {"GroupProduct", 20, Form::Text},
    {"PrincipalCode", 20, Form::Text},
    {"OrderQty", 20, Form::Number},
    {"Package", 20, Form::Text},
    {"SatuanPembagi", 20, Form::Number},
    {"PriceSet", 20, Form::Number},
    {"PriceTax", 20, Form::Number},
    {"COGS", 20, Form::Number},
    {"PersenDiscount", 20, Form::Number},
    {"FixDiscount", 20, Form::Number},
    {"BonusCode", 20, Form::Text},
    {"BonusPackage", 20, Form::Text},
    {"BonusQty", 20, Form::Number},
    {"BonusPricedItem", 20, Form::Number},
    {"BonusCOGS", 20, Form::Number},
    {"BonusRelateToSalesQty", 20, Form::Number},
    {"BonusContainedSmallUnit", 20, Form::Number},
};

QString Blanks(int width) {
  return QString(width, QLatin1Char(' '));
}

QString FieldOf(const dao::Recordset& row, const LineField& field) {
  const dao::Value value = ValueOf(row, QLatin1String(field.column));
  if (value.isNull()) return Blanks(field.width);
  switch (field.form) {
    case Form::Text:
      return TextField(value.toTextOr(QString()), field.width);
    case Form::Number:
      return NumberField(value.toDoubleOr(0), field.width);
    case Form::Date:
      return DayNumberField(value, field.width);
  }
  return Blanks(field.width);
}

// Appends the fields in table order. Twenty-one fields of 20 characters plus ItemDesc's 50 make
// 470 characters.
QString CommonFields(const dao::Recordset& row) {
  QString fields;
  for (const LineField& field : kCommonFields) fields += FieldOf(row, field);
  return fields;
}

bool HasColumn(const dao::Recordset& row, const char* column) {
  return row.fieldIndex(QLatin1String(column)) >= 0;
}

// ---- Item lines -----------------------------------------------------------------------------------

struct ItemLineRequest {
  QString periodKey;
  std::optional<double> day;  // no day filter
  // Set when a date is given but fails the strict parse; ItemLineQuery then returns nullopt, so
  // only the end token is sent.
  bool badDay = false;
  std::optional<qint16> itemSelector;
  QString itemPattern;
  std::optional<qint16> discountSelector;
  QString discountValue;
};

// Reads the request slots: the period key is the first eight characters, then 20-character slots
// start at 21 (day flag), 41 (date), 61 (item selector), 81 (item pattern), 101 (discount
// selector) and 121 (discount value).
ItemLineRequest ParseItemLineRequest(const QString& text) {
  ItemLineRequest r;
  r.periodKey = text.left(8);
  // The date slot is read only when the flag slot holds a nonzero number; otherwise day stays
  // empty and no day test applies.
  if (text::ParseNumber(text::Trim(text::Mid(text, 21, 20))) != 0) {
    const QString date = text::Trim(text::Mid(text, 41, 20));
    if (!date.isEmpty()) {
      r.day = text::ParseNumberStrict(date);
      r.badDay = !r.day;
    }
  }
  r.itemSelector = text::ToInt16(text::ParseNumber(text::Trim(text::Mid(text, 61, 20))));
  r.itemPattern = text::Trim(text::Mid(text, 81, 20));
  r.discountSelector = text::ToInt16(text::ParseNumber(text::Trim(text::Mid(text, 101, 20))));
  r.discountValue = text::Trim(text::Mid(text, 121, 20));
  return r;
}

// A condition on one column: none, equal to a value, or like a pattern.
enum class Test { None = 0, Equal = 1, Like = 2 };

// With no test, the default ItemCode column still fills a {0} or {1} placeholder, so the query can
// name both columns.
struct Condition {
  Test test = Test::None;
  const char* column = "ItemCode";
  dao::Value value;
};

// By day (without, with), item test and discount test; {0} is the item column, {1} the discount column.
// Parameters in order: the day, the item value, the discount value.
#define SI_I_EQ "{0} = ?"
#define SI_I_LIKE "{0} LIKE ?"
#define SI_D_EQ "{1} = ?"
#define SI_D_LIKE "{1} LIKE ?"
#define SI_DAY "InvoiceDate = ? And "
// Indexed as [day given][item Test][discount Test], using the enum values 0 to 2. For example, a
// day with an item Like and a discount Equal picks [1][2][1]: "InvoiceDate = ? And {0} LIKE ? And
// {1} = ?". The entry [0][0][0] is never used, because a query with no parameters gets no WHERE.
const dao::SqlFragment kItemLineConditions[2][3][3] = {
    {
        {"", SI_D_EQ, SI_D_LIKE},
        {SI_I_EQ, SI_I_EQ " And " SI_D_EQ, SI_I_EQ " And " SI_D_LIKE},
        {SI_I_LIKE, SI_I_LIKE " And " SI_D_EQ, SI_I_LIKE " And " SI_D_LIKE},
    },
    {
        {"InvoiceDate = ?", SI_DAY SI_D_EQ, SI_DAY SI_D_LIKE},
        {SI_DAY SI_I_EQ, SI_DAY SI_I_EQ " And " SI_D_EQ, SI_DAY SI_I_EQ " And " SI_D_LIKE},
        {SI_DAY SI_I_LIKE, SI_DAY SI_I_LIKE " And " SI_D_EQ, SI_DAY SI_I_LIKE " And " SI_D_LIKE},
    },
};
#undef SI_I_EQ
#undef SI_I_LIKE
#undef SI_D_EQ
#undef SI_D_LIKE
#undef SI_DAY

std::optional<dao::Query> ItemLineQuery(const ItemLineRequest& r, const QString& table) {
  // Returns nullopt for a day that did not parse, or for either selector being beyond 16 bits.
  if (r.badDay || !r.itemSelector || !r.discountSelector) return std::nullopt;
  Condition item;
  // Selectors 1 to 3 match the pattern with LIKE on ItemCode, GroupProduct or PrincipalCode.
  // Selectors 4 to 6 compare StressedItemCode to 0, 1 or 2, so 5 gives StressedItemCode = 1. Any
  // other value adds no item test.
  switch (*r.itemSelector) {
    case 1:
    case 2:
    case 3: {
      static const char* const kColumns[] = {"ItemCode", "GroupProduct", "PrincipalCode"};
      item = {Test::Like, kColumns[*r.itemSelector - 1], dao::Value::text(r.itemPattern)};
      break;
    }
    case 4:
    case 5:
    case 6:
      item = {Test::Equal, "StressedItemCode", dao::Value::integer(*r.itemSelector - 4)};
      break;
    default:
      break;
  }
  Condition discount;  // no test: a column every table has stands in
  if (*r.discountSelector == 1 || *r.discountSelector == 2) {
    // The discount is a number with a full stop; anything else selects nothing.
    const auto number = text::ParseNumberStrict(r.discountValue);
    // A comma is rejected even if the strict parse accepted it, so "2,5" selects nothing.
    if (!number || r.discountValue.contains(QLatin1Char(','))) return std::nullopt;
    discount = {Test::Equal, *r.discountSelector == 1 ? "PersenDiscount" : "FixDiscount",
                dao::Value::dbl(*number)};
  } else if (*r.discountSelector == 3) {
    discount = {Test::Like, "BonusCode", dao::Value::text(r.discountValue)};
  }
  dao::Query query(table);
  (void)query.column(QLatin1String(item.column));
  (void)query.column(QLatin1String(discount.column));
  std::vector<dao::Value> parameters;
  // Parameters are pushed in the same order as their placeholders appear: day, item, discount.
  if (r.day) parameters.push_back(dao::Value::date(*r.day));
  if (item.test != Test::None) parameters.push_back(item.value);
  if (discount.test != Test::None) parameters.push_back(discount.value);
  query.orderBy("InvoiceDate, InvoiceNumber");
  // With no day and no tests, the whole table is sent in date and number order.
  if (parameters.empty()) return query;
  const dao::SqlFragment condition =
      kItemLineConditions[r.day ? 1 : 0][static_cast<int>(item.test)][static_cast<int>(discount.test)];
  query.where(condition, std::move(parameters));
  return query;
}

// ---- Lines of one invoice --------------------------------------------------------------------------

// The sixteen discount steps, ten characters each; a missing or empty step is blanks.
QString DiscountSlots(const dao::Recordset& row) {
  QString slots;
  for (int n = 1; n <= 16; ++n) {
    const dao::Value value = ValueOf(row, QStringLiteral("Disc%1").arg(n));
    slots += value.isNull() ? Blanks(10) : NumberField(value.toDoubleOr(0), 10);
  }
  return slots;
}

// The four flags' trimmed number texts are joined and padded on the right to 10 characters. If
// none of the four columns exists, the slot is 10 blanks.
QString MethodFlags(const dao::Recordset& row) {
  static const char* const kFlags[] = {"IncrementalMethod", "ProtectProgram", "DiscountBeforeTaxMethod",
                                       "InvoiceIncludeBonus"};
  bool any = false;
  QString flags;
  for (const char* flag : kFlags) {
    any |= HasColumn(row, flag);
    flags += text::NumberTextTrimmed(NumberOf(row, QLatin1String(flag)));
  }
  return any ? text::PadRight(flags, 10) : Blanks(10);
}

// A Null gives 20 blanks. Otherwise the value passes through shape and is written by NumberField
// at its default width.
QString OptionalNumber(const dao::Recordset& row, const char* column, double (*shape)(double)) {
  const dao::Value value = ValueOf(row, QLatin1String(column));
  return value.isNull() ? Blanks(20) : NumberField(shape(value.toDoubleOr(0)));
}

double RoundToCents(double x) {
  // Rounds half to even at two places, so 0.125 becomes 0.12.
  return text::RoundHalfEven(x, 2);
}

double Unchanged(double x) {
  return x;
}

}  // namespace

// Builds the item record: the common fields, the confirmation number and BonusValue.
QString SIDetailItemLogRecord(const dao::Recordset& row) {
  QString record = kItemRecord + CommonFields(row);
  // The line's confirmation number as a number; none, or one beyond 32 bits, is 0.
  const auto confirmed =
      text::ToInt32(text::ParseNumber(TextOf(row, QStringLiteral("SIAccessConfirmedNumber"))));
  record += NumberField(confirmed.value_or(0));
  record += NumberField(NumberOf(row, QStringLiteral("BonusValue")));
  return record;
}

// Unlike the item record, the three confirmation numbers here are written as 20-character text.
// They are followed by the amounts, the 16 discount steps, the flags, two names and the bonus
// units.
QString DetailsInvoiceLogRecord(const dao::Recordset& row, const BonusUnitLookup& bonusUnits) {
  QString record = kLineRecord + CommonFields(row);
  for (const char* column : {"IVAccessConfirmedNumber", "CCAccessConfirmedNumber", "SIAccessConfirmedNumber"})
    record += FieldOf(row, {column, 20, Form::Text});
  record += NumberField(NumberOf(row, QStringLiteral("BonusValue")));
  // The whole number it rounds to, however large: a station may have stored any finite Content.
  record += NumberField(text::RoundHalfEven(NumberOf(row, QStringLiteral("Content")), 0));
  record += DiscountSlots(row);
  record += MethodFlags(row);
  record += OptionalNumber(row, "PersenDiscountValue", &RoundToCents);
  record += OptionalNumber(row, "TaxValue", &Unchanged);
  record += FieldOf(row, {"GroupProductName", 50, Form::Text});
  record += FieldOf(row, {"PrincipalName", 50, Form::Text});
  const QString bonusCode = text::Trim(TextOf(row, QStringLiteral("BonusCode")));
  const std::optional<BonusUnits> units =
      bonusCode.isEmpty() || !bonusUnits ? std::nullopt : bonusUnits(bonusCode);
  if (units) {
    record += TextField(units->smallestUnit);
    record += NumberField(units->containedSmallUnit);
    record += TextField(units->unitInReport);
  } else {
    record += Blanks(60);
  }
  return record;
}

QCoro::Task<> SendSIDetailItemFromServerLog(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  const ItemLineRequest r = ParseItemLineRequest(request.receiveBuffer);
  const QString table = QStringLiteral("InvoiceDetailsLogFilePeriod") + r.periodKey + ctx.siteSuffix();

  net::StreamRules rules;
  rules.field = net::AckField::SA;
  // Delivery is counted with CountIsAckNumber, and a record that timed out is handled by the
  // default rule, unlike the invoice report below.
  rules.delivered = net::StreamRules::Delivered::CountIsAckNumber;
  rules.period = rules.firstPeriod = conn.connection().env().timings.replyPeriod;
  net::ReportStream stream(conn, rules);

  // A bad number, a missing file or table or a statement that does not open: the end token alone.
  if (const auto query = ItemLineQuery(r, table)) {
    dao::Database history = OpenNamedYearForQuery(ctx, r.periodKey);
    if (history.isOpen()) {
      if (auto rows = history.openRecordset(*query, dao::RecordsetType::Snapshot); rows.ok()) {
        while (!rows->eof()) {
          // A record the stream reports as failed ends the report with no end token. A failed move
          // still closes the rows and sends the end token.
          if (!co_await stream.record(text::ToWire(SIDetailItemLogRecord(*rows)))) co_return;
          if (!rows->moveNext()) break;
        }
        rows->close();
      }
    }
  }
  co_await stream.end(kItemEnd);
}

QCoro::Task<> SendDetailsInvoiceLogFromServer(ReportContext& ctx, BonusUnitLookup bonusUnits,
                                              net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  const QString text = request.receiveBuffer;
  const QString periodKey = text.left(8);
  // This request uses its own layout: the day at 61 and the invoice number at 81, with no
  // selectors.
  const auto day = text::ParseNumberStrict(text::Trim(text::Mid(text, 61, 20)));
  const QString number = text::Trim(text::Mid(text, 81, 20));
  const QString table = QStringLiteral("InvoiceDetailsLogFilePeriod") + periodKey + ctx.siteSuffix();

  net::StreamRules rules;
  rules.field = net::AckField::SA;
  // Unlike the item report, timed-out records are always resent, and so is the end token.
  rules.onTimeout = net::StreamRules::OnTimeout::AlwaysResend;
  rules.period = rules.firstPeriod = conn.connection().env().timings.replyPeriod;
  rules.resendEnd = true;
  net::ReportStream stream(conn, rules);

  // No day (or not a day number), a missing file or table: the end token alone.
  if (day) {
    dao::Database history = OpenNamedYearForQuery(ctx, periodKey);
    if (history.isOpen()) {
      dao::Query query(table);
      query.where("InvoiceDate = ? And InvoiceNumber = ?", {dao::Value::date(*day), dao::Value::text(number)})
          .orderBy("NoUrut");
      if (auto rows = history.openRecordset(query, dao::RecordsetType::Snapshot); rows.ok()) {
        while (!rows->eof()) {
          // A client that closes still gets the end token tried.
          if (!co_await stream.record(text::ToWire(DetailsInvoiceLogRecord(*rows, bonusUnits)))) break;
          if (!rows->moveNext()) break;
        }
        rows->close();
      }
    }
  }
  co_await stream.end(kLineEnd);
}

}  // namespace si::reports
