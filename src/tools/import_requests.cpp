#include "tools/import_requests.h"

#include "net/sibling_lookups.h"
#include "text/day_serial.h"
#include "text/display_format.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::tools {

namespace {

QString F(const QString& value, int width = 20) {
  return text::PadRight(text::Trim(value), width);
}

QString N(double value, int width = 20) {
  return text::NumberTextField(value, width);
}

QString Day(const ImportRow& row) {
  return N(text::DayNumber(row.date));
}

// The product group of the AR card: "general" framed in its own case, any other division as it is.
QString CardDivision(const QString& division) {
  return FramedDivision(division);
}

// The call-cycle server knows the general group by one spelling only.
QString CallCycleDivision(const QString& division) {
  const QString framed = FramedDivision(division);
  return framed.startsWith(QLatin1Char('$')) ? QStringLiteral("$General$") : framed;
}

}  // namespace

QString TestJournalRequest(const QString& customer) {
  return QStringLiteral("@@TestJournal@@") + F(QStringLiteral("7")) + F({}) + F(customer) + F({}) + F({});
}

QString ARDirectCommand(const ImportRow& row) {
  const QString term = text::CountText(row.term);
  const QString record = Day(row) + F(row.invoice) + F(row.reference) + F(row.customer) + F(row.invoice) +
                         F(QStringLiteral("NA")) + F(row.subRoute) + F(term) + F(QStringLiteral("0")) +
                         F(row.salesman) + F(QStringLiteral("NA"), 100) + F(QStringLiteral("1")) +
                         F(QStringLiteral("1")) + F(term) + N(row.sales + row.tax) + F(QStringLiteral("0")) +
                         N(row.payment) + N(row.creditNote) + N(row.tax) + N(row.creditTerm) +
                         F(CardDivision(row.division));
  return QStringLiteral("@@SendingARDirectToARCard@@Direct") + record;
}

QString GLARDirectRequest(const ImportRow& row, const QString& computerName) {
  return ARDirectCommand(row) + F(computerName);
}

QString CallCycleARDirectRequest(const ImportRow& row) {
  const QString blank20 = F({});
  return QStringLiteral("@@SendingARDirect@@Direct") + F(row.invoice) + Day(row) + Day(row) +
         F(row.reference) + blank20 + F({}, 100) + F(row.customer) + F(QStringLiteral("0")) + blank20 +
         blank20 + N(text::RoundHalfEven(ShownBalance(row), 2)) + F(text::AmountText(row.payment)) + blank20 +
         F(CallCycleDivision(row.division));
}

QString ImportFindCustomerRequest(const QString& address, const QString& password, const ImportRow& row) {
  return net::FindCustomerRequest(address, password, F(FramedDivision(row.division)),
                                  text::Trim(row.customer));
}

}  // namespace si::tools
