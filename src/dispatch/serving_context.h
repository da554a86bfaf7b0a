#pragma once

#include "database/inventory_link.h"
#include "invoice/invoice_context.h"

// What the serving operations of the three command tables reach; owned by the application, alive as
// long as the tables.
namespace si::dispatch {

struct ServingContext {
  ServingContext(invoice::InvoiceContext& invoiceContext) : invoice(invoiceContext) {}

  invoice::InvoiceContext& invoice;
  // The inventory server's files (item units); none where no operation of the tables reads them.
  database::InventoryLink* inventory = nullptr;
};

}  // namespace si::dispatch
