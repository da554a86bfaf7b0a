/*
 * Builds the fixed-width pieces of the AR detail records from the current row of a recordset: the
 * invoice block, the Turbo giro block and the one-customer tail. Each function appends its fields
 * left to right in the order the header gives for its character range. The order of the += steps
 * is therefore the record layout, and changing it moves every later field.
 */
#include "reports/ar_reports.h"
#include "reports/detail_reports.h"
#include "text/fixed_width.h"

namespace si::reports {

using text::PadRight;
using text::Trim;

namespace {

// A stored text placed untrimmed; Null reads blank.
QString StoredField(const dao::Recordset& row, const QString& column, int width = kFieldWidth) {
  return PadRight(TextOf(row, column), width);
}

// A number, or blanks for a Null.
QString OptionalNumberField(const dao::Recordset& row, const QString& column) {
  const dao::Value value = ValueOf(row, column);
  return value.isNull() ? QString(kFieldWidth, QLatin1Char(' ')) : NumberField(value.toDoubleOr(0));
}

}  // namespace

QString InvoiceFields(const dao::Recordset& row, TypePlace type, bool swapNumberAndReference) {
  const QString number = TextOf(row, QStringLiteral("NumberTRN"));
  const QString reference = TextOf(row, QStringLiteral("ReferenceNumber"));
  QString fields;
  fields.reserve(220);
  fields += DayNumberField(ValueOf(row, QStringLiteral("DateTRN")));
  fields += TextField(swapNumberAndReference ? reference : number);
  // WithGroup spends 4 + 1 + 15 = 20 characters on the type, "$" and the group, the same span the
  // Wide type field takes, so both layouts keep the later fields at the same positions.
  if (type == TypePlace::WithGroup) {
    fields += NumberField(NumberOf(row, QStringLiteral("TypeOfTRN")), 4);
    fields += QLatin1Char('$');
    fields += TextField(TextOf(row, QStringLiteral("GroupProduct")), 15);
  } else {
    fields += NumberField(NumberOf(row, QStringLiteral("TypeOfTRN")));
  }
  fields += TextField(swapNumberAndReference ? number : reference);
  for (const char* amount : {"SalesAmount", "PaymentAmount", "CreditNoteAmount", "DebetNoteAmount", "TaxAmount"})
    fields += NumberField(NumberOf(row, QLatin1String(amount)));
  fields += SingleField(NumberOf(row, QStringLiteral("ServerConfirmNumber")));
  fields += NumberField(NumberOf(row, QStringLiteral("CreditTerm")));
  return fields;
}

QString TurboGiroFields(const dao::Recordset& row, double workingDate, bool trimGiroNumber) {
  const QString number = TextOf(row, QStringLiteral("GiroNumber"));
  if (Trim(number).isEmpty())
    return QString(kFieldWidth, QLatin1Char(' ')) + NumberField(0) + DayNumberField(dao::Value::date(workingDate));
  // trimGiroNumber picks TextField for the number; otherwise the stored text is padded untrimmed,
  // as StoredField does. The all-customers Turbo report passes true and the one-customer report
  // passes false.
  return (trimGiroNumber ? TextField(number) : PadRight(number, kFieldWidth)) +
         NumberField(NumberOf(row, QStringLiteral("GiroAccepted"))) +
         DayNumberField(ValueOf(row, QStringLiteral("GiroDueDate")));
}

QString CustomerDetailTail(const dao::Recordset& row) {
  QString tail;
  tail.reserve(170);
  tail += OptionalNumberField(row, QStringLiteral("GiroAccepted"));
  tail += StoredField(row, QStringLiteral("GiroNumber"));
  tail += DayNumberField(ValueOf(row, QStringLiteral("GiroDueDate")));
  tail += TextField(TextOf(row, QStringLiteral("SalesmanCode")));
  tail += TextField(TextOf(row, QStringLiteral("PersonInCharge")), 50);
  tail += TextField(TextOf(row, QStringLiteral("ReferenceNumber")));
  tail += TextField(TextOf(row, QStringLiteral("GroupProduct")));
  return tail;
}

}  // namespace si::reports
