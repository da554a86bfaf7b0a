#pragma once

#include "invoice/invoice_context.h"
#include "reports/report_context.h"

// What the serving operations of the three command tables reach; owned by the application, alive as
// long as the tables.
namespace si::dispatch {

struct ServingContext {
  invoice::InvoiceContext& invoice;
  reports::ReportContext* reports = nullptr;  // the AR reports; wired by the application
};

}  // namespace si::dispatch
