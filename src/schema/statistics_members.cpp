/*
 * Four upgrade members for the sales-data period and year tables, each adding Double columns whose
 * Null cells get 0 and each recognised by a lower-case probe column. The year members expand their
 * measures into twelve monthly columns through Monthly. None of them declares an index. Each
 * member is a function-local static, built on its first call and returned by reference from then
 * on.
 */
#include "schema/members.h"

namespace si::schema {

namespace {

// A column whose empty cells receive the constant 0, so rows that existed before the column was
// added read 0 rather than Null.
MemberColumn Zeroed(const QString& name, const QString& statement) {
  return {name, statement, Fill::value(dao::Value::dbl(0))};
}

// The year tables hold each measure once per month, the month number written without a leading zero.
std::vector<MemberColumn> Monthly(const std::vector<QString>& measures) {
  std::vector<MemberColumn> columns;
  for (int month = 1; month <= 12; ++month) {
    for (const QString& measure : measures) {
      // Months form the outer loop, so all measures of month 1 come before those of month 2; for
      // example "BonusValue" in month 3 gives "BonusValueMo3" and the statement " Add Column
      // BonusValueMo3 Double;".
      const QString name = measure + QStringLiteral("Mo") + QString::number(month);
      columns.push_back(Zeroed(name, QStringLiteral(" Add Column ") + name + QStringLiteral(" Double;")));
    }
  }
  return columns;
}

}  // namespace

const UpgradeMember& BonusColumnsPeriodMember() {
  // The trailing braces leave the member without indexes, and fillAlways keeps its default of
  // false, so cells are filled only in a run that added a column.
  static const UpgradeMember member{
      QStringLiteral("AddBonusColumnsToSalesDataPeriod"),
      QStringLiteral("percentdiscount"),
      {Zeroed(QStringLiteral("BonusNonPricedQty"), QStringLiteral(" Add Column BonusNonPricedQty Double;")),
       Zeroed(QStringLiteral("BonusPricedQty"), QStringLiteral(" Add Column BonusPricedQty Double;")),
       Zeroed(QStringLiteral("BonusPricedCOGS"), QStringLiteral(" Add Column BonusPricedCOGS Double;")),
       Zeroed(QStringLiteral("PercentDiscount"), QStringLiteral(" Add Column PercentDiscount Double ;")),
       Zeroed(QStringLiteral("FixDiscount"), QStringLiteral(" Add Column FixDiscount Double ;")),
       Zeroed(QStringLiteral("BonusValue"), QStringLiteral(" Add Column BonusValue double ;"))},
      {}};
  return member;
}

const UpgradeMember& OtherFixDiscountColumnsPeriodMember() {
  static const UpgradeMember member{
      QStringLiteral("AddOtherFixDiscountColumnsToSalesDataPeriod"),
      QStringLiteral("otherfixdiscount"),
      {Zeroed(QStringLiteral("BonusValue"), QStringLiteral(" Add Column BonusValue Double;")),
       Zeroed(QStringLiteral("OtherFixDiscount"), QStringLiteral(" Add Column OtherFixDiscount Double;"))},
      {}};
  return member;
}

const UpgradeMember& BonusColumnsYearMember() {
  // Monthly turns these six measures into 12 × 6 = 72 columns, and the probe names the first of
  // them.
  static const UpgradeMember member{
      QStringLiteral("AddBonusColumnsToSalesDataYear"),
      QStringLiteral("bonusnonpricedqtymo1"),
      Monthly({QStringLiteral("BonusNonPricedQty"), QStringLiteral("BonusPricedQty"),
               QStringLiteral("BonusPricedCOGS"), QStringLiteral("PercentDiscount"),
               QStringLiteral("FixDiscount"), QStringLiteral("BonusValue")}),
      {}};
  return member;
}

const UpgradeMember& OtherFixDiscountColumnsYearMember() {
  // Gives 12 × 2 = 24 columns; the BonusValueMo columns also belong to the year bonus member, but
  // RunUpgrade adds only the columns a table lacks.
  static const UpgradeMember member{
      QStringLiteral("AddOtherFixDiscountColumnsToSalesDataYear"),
      QStringLiteral("otherfixdiscountmo1"),
      Monthly({QStringLiteral("BonusValue"), QStringLiteral("OtherFixDiscount")}),
      {}};
  return member;
}

}  // namespace si::schema
