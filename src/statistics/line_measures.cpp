/*
 * Builds the measure column names for period rows (month 0) and year rows (months 1 to 12) once,
 * in static tables, and computes what a staged line and its bonus goods add to a row. A line's
 * amounts become signed MeasureAddition lists that the held rows gather and store later.
 * AddToMeasure applies one addition to a recordset field and rounds the new sum half to even.
 * Column positions are looked up by name, so a column the row lacks shows as a position, not as a
 * name.
 */
#include "statistics/line_measures.h"

#include <array>

#include "text/number_text.h"

namespace si::statistics {

namespace {

// Indexed by the Measure value, so the order here must follow the enum's order.
constexpr const char* kMeasureNames[kMeasureCount] = {
    "SalesQty",        "SalesValue",  "ReturnQty",         "ReturnValue",      "BudgetQty",
    "BudgetValue",     "COGS",        "BonusNonPricedQty", "BonusPricedQty",   "BonusPricedCOGS",
    "PercentDiscount", "FixDiscount", "BonusValue",        "OtherFixDiscount",
};

using ColumnTable = std::array<std::array<QString, kMeasureCount>, kMonths + 1>;

ColumnTable MakeColumns() {
  ColumnTable columns;
  for (int month = 0; month <= kMonths; ++month) {
    for (int m = 0; m < kMeasureCount; ++m) {
      const QString name = QString::fromLatin1(kMeasureNames[m]);
      // Month 0 keeps the bare name; other months append Mo and the number, so measure COGS with
      // month 3 gives COGSMo3.
      columns[month][m] = month == 0 ? name : name + QStringLiteral("Mo") + QString::number(month);
    }
  }
  return columns;
}

double Sign(LineDirection direction) {
  return direction == LineDirection::Return ? -1.0 : 1.0;
}

const ColumnTable& Columns() {
  // A function-local static, built on the first call and shared by MeasureColumn, MeasureColumns
  // and PositionsOf.
  static const ColumnTable kColumns = MakeColumns();
  return kColumns;
}

}  // namespace

// Callers must pass a month from 0 to 12; the index is not checked.
const QString& MeasureColumn(Measure measure, int month) {
  return Columns()[month][static_cast<int>(measure)];
}

const std::vector<QString>& MeasureColumns(int month) {
  // Vector copies are built once, so callers can hold a reference for the life of the program.
  static const std::array<std::vector<QString>, kMonths + 1> kLists = [] {
    std::array<std::vector<QString>, kMonths + 1> lists;
    for (int m = 0; m <= kMonths; ++m) lists[m].assign(Columns()[m].begin(), Columns()[m].end());
    return lists;
  }();
  return kLists[month];
}

LineDirection ClassifyDocument(std::optional<qint64> typeOfThisFile) {
  if (!typeOfThisFile) return LineDirection::Neither;
  // 2 and 7 are tested before the 0-and-up test, so they count as returns and not as sales.
  if (*typeOfThisFile == 2 || *typeOfThisFile == 7) return LineDirection::Return;
  if (*typeOfThisFile >= 0) return LineDirection::Sale;
  return LineDirection::Neither;
}

double NetLineValue(const StagedLine& line) {
  if (!line.OrderQty || !line.PriceSet || !line.PriceTax) return 0;
  // Example: PriceSet 110, PriceTax 10 and OrderQty 3 give divisor 1.1, quotient 100 and a value
  // of 300.00; a PriceTax of -100 makes the divisor 0, and the value is then 0.
  const double divisor = (100 + *line.PriceTax) / 100;
  if (divisor == 0) return 0;
  const double quotient = si::text::SafeDivide(*line.PriceSet, divisor);
  return si::text::RoundHalfEven(*line.OrderQty * quotient, 2);
}

double LineGross(const StagedLine& line) {
  return line.PriceSet.value_or(0) * line.OrderQty.value_or(0);
}

double ExtraDiscountShare(double lineGross, double invoiceGross, double extraDiscount) {
  // Example: a line gross of 200 in an invoice gross of 1000, with an extra discount of 50, gives
  // a share of 10.00.
  return si::text::RoundHalfEven(si::text::SafeDivide(lineGross, invoiceGross) * extraDiscount, 2);
}

MeasurePositions PositionsOf(const dao::Recordset& row, int month) {
  MeasurePositions at;
  // One name lookup per measure, so additions to the same recordset can reuse the positions.
  for (int m = 0; m < kMeasureCount; ++m)
    at[m] = row.fieldIndex(MeasureColumn(static_cast<Measure>(m), month));
  return at;
}

int MeasureDecimals(Measure measure, int month) {
  constexpr int kCent = 2;
  constexpr int kMeasure = 6;
  switch (measure) {
    case Measure::SalesValue:
    case Measure::ReturnValue:
      return kCent;
    case Measure::COGS:
      // A period row's cost is posted already rounded to the cent (AddLineToPeriodStatistics
      // rounds it), so cents are enough; a year row takes the cost as staged.
      return month == 0 ? kCent : kMeasure;
    default:
      return kMeasure;
  }
}

dao::Status AddToMeasure(dao::Recordset& row, int position, double amount, int decimals) {
  if (position < 0) return dao::makeError(dao::ErrorCode::NoSuchField);
  dao::Result<dao::Value> current = row.value(position);
  if (!current) return current.error();
  // Read, add, round and write back: the stored sum is rounded each time, not just the last
  // addition.
  return row.setValue(position,
                      dao::Value::dbl(si::text::RoundHalfEven(current->toDoubleOr(0) + amount, decimals)));
}

void AddLineMeasures(MeasureAdditions& row, LineDirection direction, const LineAmounts& amounts) {
  if (direction == LineDirection::Neither) return;
  const double sign = Sign(direction);
  const bool sale = direction == LineDirection::Sale;
  // The quantity and value go unsigned into separate sale or return columns, while cost and
  // discounts share one column and are negated for a return. OtherFixDiscount gets two additions,
  // the extra-discount share and then the bonus value.
  row.insert(row.end(), {
                            {sale ? Measure::SalesQty : Measure::ReturnQty, amounts.quantity},
                            {sale ? Measure::SalesValue : Measure::ReturnValue, amounts.netValue},
                            {Measure::COGS, sign * amounts.cogs},
                            {Measure::PercentDiscount, sign * amounts.percentDiscount},
                            {Measure::FixDiscount, sign * amounts.fixDiscount},
                            {Measure::OtherFixDiscount, sign * amounts.extraDiscountShare},
                            {Measure::OtherFixDiscount, sign * amounts.bonusValue},
                        });
}

void AddBonusMeasures(MeasureAdditions& row, LineDirection direction, const StagedLine& line) {
  if (direction == LineDirection::Neither) return;
  const double sign = Sign(direction);
  // The test compares BonusCOGS exactly with 0, so any non-zero cost counts the goods as priced.
  if (line.BonusCOGS == 0) {
    row.push_back({Measure::BonusNonPricedQty, sign * line.BonusQty});
  } else {
    row.push_back({Measure::BonusPricedQty, sign * line.BonusQty});
    row.push_back({Measure::BonusPricedCOGS, sign * line.BonusCOGS});
  }
  row.push_back({Measure::BonusValue, sign * line.BonusValue});
}

}  // namespace si::statistics
