/*
 * Rounds tax to cents and takes it from the cent-rounded value.
 */
#include "ar/invoice_totals.h"

#include "text/money.h"

namespace si::ar {

InvoiceTotals TotalsOf(double netValue, double tax) {
  const double taxCents = text::Cents(tax);
  return {text::Cents(text::Cents(netValue) - taxCents), taxCents};
}

}  // namespace si::ar
