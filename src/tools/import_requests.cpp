#include "tools/import_requests.h"

#include <cmath>

#include "ar/ar_direct_record.h"
#include "net/sibling_lookups.h"
#include "text/day_serial.h"
#include "text/display_format.h"
#include "text/fixed_width.h"
#include "text/money.h"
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

// The division of a card's product group: "general" keeps its own case without the frame.
QString UnframedDivision(const QString& group) {
  const QString inner = group.mid(1, group.size() - 2);
  if (group.size() > 2 && group.startsWith(QLatin1Char('$')) && group.endsWith(QLatin1Char('$')) &&
      inner.compare(QStringLiteral("general"), Qt::CaseInsensitive) == 0)
    return inner;
  return group;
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
  ar::ImportedEntry entry;
  entry.date = text::DayNumber(row.date);
  entry.number = row.invoice;
  entry.reference = row.reference;
  entry.customer = row.customer;
  entry.subRoute = row.subRoute;
  entry.term = text::CountText(row.term);
  entry.salesman = row.salesman;
  entry.gross = row.sales + row.tax;
  entry.payment = row.payment;
  entry.creditNote = row.creditNote;
  entry.tax = row.tax;
  entry.creditTermDays = row.creditTerm;
  entry.group = CardDivision(row.division);
  return ar::ImportCommandOf(entry);
}

void TakeBookedValues(ImportRow& row, const QString& command) {
  const ar::ImportedEntry entry = ar::ImportedEntryOf(command);
  row.customer = entry.customer;
  row.invoice = entry.number;
  row.date = text::DateFromDayNumber(entry.date).value_or(QDate());
  row.reference = entry.reference;
  // The file's amounts were taken to the cent as it was read.
  row.sales = text::Cents(entry.gross - entry.tax);
  row.payment = entry.payment;
  row.creditNote = entry.creditNote;
  row.tax = entry.tax;
  row.term = AmountFromDisplay(entry.term);
  // A record rebuilt from a card of an earlier version holds the card's term, which may not fit.
  row.creditTerm = text::ToInt16(std::trunc(entry.creditTermDays)).value_or(0);
  row.division = UnframedDivision(entry.group);
  row.subRoute = entry.subRoute;
  row.salesman = entry.salesman;
  row.bookedCommand = command;
}

QString GLARDirectRequest(const QString& arDirectCommand, const QString& computerName) {
  return arDirectCommand + F(computerName);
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
