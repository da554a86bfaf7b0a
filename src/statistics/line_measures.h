#pragma once

#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "dao/recordset.h"
#include "dao/result.h"
#include "statistics/staged_invoice.h"

// The measures of a statistics row and what one staged line, or its bonus goods, add to them.
namespace si::statistics {

// The fourteen Double measures, in column order.
enum class Measure {
  SalesQty,
  SalesValue,
  ReturnQty,
  ReturnValue,
  BudgetQty,
  BudgetValue,
  COGS,
  BonusNonPricedQty,
  BonusPricedQty,
  BonusPricedCOGS,
  PercentDiscount,
  FixDiscount,
  BonusValue,
  OtherFixDiscount,
};
inline constexpr int kMeasureCount = 14;
inline constexpr int kMonths = 12;

// A measure's column: its name in a period row (month 0), the name + "Mo" + the month (1..12, no
// leading zero) in a year row: COGSMo3, OtherFixDiscountMo12.
const QString& MeasureColumn(Measure measure, int month);
// The fourteen measure columns of a month (0: a period row), in column order.
const std::vector<QString>& MeasureColumns(int month);

// Whether a document's lines count as sales or returns, by its TypeOfThisFile: 2 or 7 (a return
// document) a return, any other value from 0 up a sale, a negative or missing one neither (no measure
// changes, but rows are still created).
enum class LineDirection { Sale, Return, Neither };
LineDirection ClassifyDocument(std::optional<qint64> typeOfThisFile);

// The line's value without tax: Round(OrderQty x (PriceSet / ((100 + PriceTax) / 100)), 2), half to
// even, computed in that order; 0 when one of the three is missing or 100 + PriceTax is 0.
double NetLineValue(const StagedLine& line);
// PriceSet x OrderQty as staged, a missing one counting as 0.
double LineGross(const StagedLine& line);
// The line's part of the invoice's extra discount: Round((lineGross / invoiceGross) x extraDiscount, 2),
// half to even; 0 when the invoice gross is 0.
double ExtraDiscountShare(double lineGross, double invoiceGross, double extraDiscount);

// What a line adds to (a sale) or takes off (a return) one row.
struct LineAmounts {
  double quantity = 0;  // OrderQty x SatuanPembagi: smallest units
  double netValue = 0;  // NetLineValue
  double cogs = 0;      // rounded to 2 decimals for a period row, as staged for a year row
  double percentDiscount = 0;
  double fixDiscount = 0;
  double extraDiscountShare = 0;
  double bonusValue = 0;  // the line's BonusValue, booked as discount
};

// Where the fourteen measure columns of a month are among a recordset's fields: a position for each
// measure, -1 for one the row lacks.
using MeasurePositions = std::array<int, kMeasureCount>;
MeasurePositions PositionsOf(const dao::Recordset& row, int month);

// The places a measure's stored sum keeps, so that a sum that is 0 or 1.00 in decimal is stored as 0 or
// 1.00: the cent for the net values and a period row's cost, every amount of which is rounded to the
// cent; 6 for the others, whose amounts come with the places the lines give them (quantities, the year
// row's cost, the discounts, the bonus goods).
int MeasureDecimals(Measure measure, int month);

// Adds `amount` to the measure at `position` of a new row (in AddNew; a missing value counts as 0), the
// sum rounded to `decimals` places; position -1, a column the row lacks, fails as an unknown field name
// does.
dao::Status AddToMeasure(dao::Recordset& row, int position, double amount, int decimals);

// One addition to a measure of a row.
struct MeasureAddition {
  Measure measure;
  double amount;
};
// The additions to one row, in the order the posting makes them: a measure added to again takes its
// amounts in that order.
using MeasureAdditions = std::vector<MeasureAddition>;

// A sale adds quantity and net value to SalesQty and SalesValue, a return to ReturnQty and ReturnValue;
// COGS, PercentDiscount, FixDiscount and OtherFixDiscount (the extra-discount share, then the bonus
// value) go up for a sale and down for a return. Neither changes nothing.
void AddLineMeasures(MeasureAdditions& row, LineDirection direction, const LineAmounts& amounts);

// Bonus goods: BonusNonPricedQty by BonusQty when BonusCOGS is 0, else BonusPricedQty by BonusQty and
// BonusPricedCOGS by BonusCOGS; then BonusValue by the line's BonusValue. Up for a sale, down for a
// return, unchanged for neither. BonusQty is not multiplied by SatuanPembagi.
void AddBonusMeasures(MeasureAdditions& row, LineDirection direction, const StagedLine& line);

}  // namespace si::statistics
