#pragma once

#include <vector>

#include "dispatch/serving_context.h"
#include "net/command_table.h"

// The transaction socket's (21766) command table: 38 rows tested in order, each with its token and
// compare form, and the serving operations bound to the rows served so far: the intake, the re-sent
// invoices and AR lines, the invoice-log look-ups and status, the invoice lists and items, the return
// booking, the outlet and salesman changes, the station rows, the payment, giro and AR-direct rows and
// the customer's invoice position.
namespace si::dispatch {

// The rows in test order.
const std::vector<net::CommandRow>& TransactionRows();

class TransactionTable : public net::CommandTable {
 public:
  explicit TransactionTable(ServingContext& context);
};

}  // namespace si::dispatch
