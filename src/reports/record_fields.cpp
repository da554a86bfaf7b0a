#include "reports/ar_reports.h"

#include "net/connection.h"
#include "net/slot_state.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::reports {

using text::PadRight;
using text::Trim;

QString TextField(const QString& text, int width) {
  return PadRight(Trim(text), width);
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

double NumberOf(const dao::Recordset& rs, const QString& column) {
  return ValueOf(rs, column).toDoubleOr(0);
}

QString TextOf(const dao::Recordset& rs, const QString& column) {
  return ValueOf(rs, column).toTextOr(QString());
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
  block += TextField(f[kCustomer21], 50);
  block += TextField(f[kCustomer1141]);
  block += TextField(f[kCustomer71], 50);
  block += TextField(f[kCustomer121], 50);
  block += TextField(f[kCustomer171]);
  block += TextField(f[kCustomer191]);
  block += TextField(f[kCustomer211]);
  block += TextField(f[kCustomer231]);
  block += TextField(salesman);
  block += TextField(f[kCustomer1101]);
  block += TextField(f[kCustomer251]);
  block += TextField(f[kCustomer271]);
  block += TextField(f[kCustomer411]);
  block += TextField(f[kCustomer481]);
  block += TextField(f[kCustomer501]);
  block += TextField(subRoute);
  block += TextField(f[kCustomer1201], 120);
  return block;
}

QString OutletHead(const QString& code, const QString& customerBlock) {
  return TextField(code) + QString(140, QLatin1Char(' ')) + customerBlock;
}

}  // namespace si::reports
