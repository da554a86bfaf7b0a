#include "reports/ar_reports.h"

#include "net/connection.h"
#include "net/slot_state.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::reports {

using text::PadRight;
using text::Trim;

void AppendTextField(QString& record, QStringView text, int width) {
  qsizetype from = 0;
  qsizetype to = text.size();
  while (from < to && text[from] == QLatin1Char(' ')) ++from;
  while (to > from && text[to - 1] == QLatin1Char(' ')) --to;
  const qsizetype kept = std::min<qsizetype>(to - from, std::max(width, 0));
  record.append(text.mid(from, kept));
  record.resize(record.size() + std::max<qsizetype>(width - kept, 0), QLatin1Char(' '));
}

void AppendNumberField(QString& record, double value, int width) {
  AppendTextField(record, text::NumberTextTrimmed(value), width);
}

QString TextField(const QString& text, int width) {
  QString field;
  field.reserve(std::max(width, 0));
  AppendTextField(field, text, width);
  return field;
}

QString NumberField(double value, int width) {
  return PadRight(text::NumberTextTrimmed(value), width);
}

QString SingleField(double value, int width) {
  return PadRight(Trim(text::SingleText(static_cast<float>(value))), width);
}

QString NumberFieldKeepBlank(double value, int width) {
  return PadRight(text::NumberText(value), width);
}

QString SingleFieldKeepBlank(double value, int width) {
  return PadRight(text::SingleText(static_cast<float>(value)), width);
}

QString DayNumberField(const dao::Value& date, int width) {
  if (date.isNull() || date.isText()) return QString(width, QLatin1Char(' '));
  return NumberField(date.toDoubleOr(0), width);
}

dao::Value ValueOf(const dao::Recordset& rs, const QString& column) {
  auto value = rs.value(column);
  return value.ok() ? *value : dao::Value::null();
}

dao::Value ValueOf(const dao::Recordset& rs, int index) {
  auto value = rs.value(index);
  return value.ok() ? *value : dao::Value::null();
}

double NumberOf(const dao::Recordset& rs, const QString& column) {
  return ValueOf(rs, column).toDoubleOr(0);
}

QString TextOf(const dao::Recordset& rs, const QString& column) {
  return ValueOf(rs, column).toTextOr(QString());
}

double NumberOf(const dao::Recordset& rs, int index) {
  return ValueOf(rs, index).toDoubleOr(0);
}

QString TextOf(const dao::Recordset& rs, int index) {
  return ValueOf(rs, index).toTextOr(QString());
}

double OpenBalanceOf(const dao::Recordset& rs) {
  return NumberOf(rs, QStringLiteral("SalesAmount")) + NumberOf(rs, QStringLiteral("TaxAmount")) +
         NumberOf(rs, QStringLiteral("DebetNoteAmount")) - NumberOf(rs, QStringLiteral("PaymentAmount")) -
         NumberOf(rs, QStringLiteral("CreditNoteAmount"));
}

// ---- Customer data --------------------------------------------------------------------------------

QCoro::Task<> FetchCustomer(net::ConnRef conn, QString outletCode, bool lookup, QString groupText,
                            net::LookupContext lookups) {
  auto& slot = conn.as<net::ReportSlotState>();
  slot.CustomerFields[kCustomerCode] = Trim(outletCode);
  if (!lookup) {
    net::SetCustomerFieldsNA(slot);
    co_return;
  }
  (void)co_await net::FindCustomer(conn, std::move(groupText), std::move(lookups));
}

QString CustomerBlock(const CustomerFields& f, const QString& salesman, const QString& subRoute) {
  QString block;
  block.reserve(530);
  AppendTextField(block, f[kCustomer21], 50);
  AppendTextField(block, f[kCustomer1141]);
  AppendTextField(block, f[kCustomer71], 50);
  AppendTextField(block, f[kCustomer121], 50);
  AppendTextField(block, f[kCustomer171]);
  AppendTextField(block, f[kCustomer191]);
  AppendTextField(block, f[kCustomer211]);
  AppendTextField(block, f[kCustomer231]);
  AppendTextField(block, salesman);
  AppendTextField(block, f[kCustomer1101]);
  AppendTextField(block, f[kCustomer251]);
  AppendTextField(block, f[kCustomer271]);
  AppendTextField(block, f[kCustomer411]);
  AppendTextField(block, f[kCustomer481]);
  AppendTextField(block, f[kCustomer501]);
  AppendTextField(block, subRoute);
  AppendTextField(block, f[kCustomer1201], 120);
  return block;
}

QString OutletHead(const QString& code, const QString& customerBlock) {
  return TextField(code) + QString(140, QLatin1Char(' ')) + customerBlock;
}

}  // namespace si::reports
