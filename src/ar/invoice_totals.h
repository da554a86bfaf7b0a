#pragma once

// An invoice's value net of tax and its tax as the AR card and summary book them.
namespace si::ar {

struct InvoiceTotals {
  double sales = 0;
  double tax = 0;
};

// The tax to the cent and the sales the value including tax to the cent less that tax: whatever half
// cents the two totals carry, the rows owe the invoice's value to the cent. Every writer that books an
// invoice from those two totals takes them from here.
InvoiceTotals TotalsOf(double netValue, double tax);

}  // namespace si::ar
