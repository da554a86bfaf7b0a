/*
 * Turns an import row into the grid's cell texts and reads amounts back from them.
 * AmountFromDisplay undoes the display form, where dots group thousands and a comma marks
 * decimals, and ShownBalance uses it so the balance checked is the one the grid shows.
 * FramedDivision frames "general" with dollar signs for the request fields.
 */
#include "tools/import_row.h"

#include "text/day_serial.h"
#include "text/display_format.h"
#include "text/fixed_width.h"

namespace si::tools {

namespace {

// "##,0" under the enforced separators: 12345 -> "12.345".
QString GroupedNumber(int n) {
  QString digits = QString::number(n);
  // Dots go in from the right, every three digits: "1234567" gets one at 4, then one at 1, giving
  // "1.234.567".
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char('.'));
  return digits;
}

}  // namespace

std::array<QString, kImportColumns> ImportGridCells(const ImportRow& row, int number) {
  return {GroupedNumber(number),
          row.status,
          row.customer,
          row.invoice,
          row.date.isValid() ? text::DayMonthYearText(row.date) : row.dateText,
          row.reference,
          text::AmountText(row.sales),
          text::AmountText(row.payment),
          text::AmountText(row.creditNote),
          text::AmountText(row.tax),
          text::CountText(row.term),
          row.division};
}

double AmountFromDisplay(const QString& text) {
  QString plain = text.trimmed();
  const bool negative = plain.startsWith(QLatin1Char('(')) && plain.endsWith(QLatin1Char(')'));
  // Parentheses mark a negative: "(3,00)" becomes "3,00", which is read as 3 and returned as -3.
  if (negative) plain = plain.mid(1, plain.size() - 2);
  // The thousands dots go first, then the decimal comma becomes a point: "1.234,50" becomes
  // "1234,50", then "1234.50".
  plain.remove(QLatin1Char('.'));
  plain.replace(QLatin1Char(','), QLatin1Char('.'));
  const double value = plain.toDouble();
  return negative ? -value : value;
}

double ShownBalance(const ImportRow& row) {
  // Each amount passes through its display text, so the balance is rounded exactly as the cells
  // are.
  return AmountFromDisplay(text::AmountText(row.sales)) - AmountFromDisplay(text::AmountText(row.payment)) -
         AmountFromDisplay(text::AmountText(row.creditNote)) + AmountFromDisplay(text::AmountText(row.tax));
}

QString FramedDivision(const QString& division) {
  // Blanks only: the division becomes the card's product group, a key.
  const QString trimmed = text::Trim(division);
  // The match ignores case, but the frame keeps the text as typed: "GeNeral" gives "$GeNeral$".
  if (trimmed.compare(QStringLiteral("general"), Qt::CaseInsensitive) == 0)
    return QLatin1Char('$') + trimmed + QLatin1Char('$');
  return trimmed;
}

}  // namespace si::tools
