/*
 * Adds three double columns to a table. BonusValue and OtherFixDiscount are filled with 0, and
 * PercentDiscountValue is computed per row by PercentDiscountAmount from InvoicePrice, InvoiceTax,
 * InvoiceQty and PersenDiscount.
 */
#include "schema/members.h"

#include "text/number_text.h"

namespace si::schema {

// Example: price 110, tax 10, quantity 3 and discount 5 give 110 / 1.1 = 100, then 300, then 1500
// / 100 = 15; unlike LineDiscountAmount, nothing is rounded.
double PercentDiscountAmount(double invoicePrice, double invoiceTax, double invoiceQty,
                             double persenDiscount) {
  // In this order, each step in full double precision: the price without tax, the line value, the
  // discount.
  const double t = 100 + invoiceTax;
  const double d = t / 100;
  const double u = text::SafeDivide(invoicePrice, d);
  const double v = u * invoiceQty;
  const double w = v * persenDiscount;
  return w / 100;
}

const UpgradeMember& ItemCostMember() {
  static const UpgradeMember member{
      QStringLiteral("AddDiscountColumnsToItemHPPRecord"),
      QStringLiteral("percentdiscountvalue"),
      {{QStringLiteral("BonusValue"), QStringLiteral(" Add Column BonusValue double;"),
        Fill::value(dao::Value::dbl(0))},
       {QStringLiteral("OtherFixDiscount"), QStringLiteral(" Add Column OtherFixDiscount double;"),
        Fill::value(dao::Value::dbl(0))},
       {QStringLiteral("PercentDiscountValue"), QStringLiteral(" Add Column PercentDiscountValue double;"),
        Fill::computed({QStringLiteral("InvoicePrice"), QStringLiteral("InvoiceTax"),
                        QStringLiteral("InvoiceQty"), QStringLiteral("PersenDiscount")},
                       [](const std::vector<dao::Value>& read) {
                         return dao::Value::dbl(
                             PercentDiscountAmount(read[0].toDoubleOr(0), read[1].toDoubleOr(0),
                                                   read[2].toDoubleOr(0), read[3].toDoubleOr(0)));
                       })}},
      {}};
  return member;
}

}  // namespace si::schema
