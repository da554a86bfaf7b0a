#pragma once

#include <vector>

#include "dispatch/serving_context.h"
#include "net/command_table.h"
#include "net/report_dispatch.h"

// The invoice socket's (21760) command table: 13 rows (the acknowledgement row with its three
// tokens), each an exact prefix test, tested in order; all but the open AR card lines of a customer
// (row 11) have their serving operation.
namespace si::dispatch {

// The rows in test order.
const std::vector<net::CommandRow>& InvoiceRows();

class InvoiceTable : public net::CommandTable {
 public:
  // process: how an info-server check ends the program.
  explicit InvoiceTable(ServingContext& context, net::ProcessHooks process = {});

 private:
  net::ProcessHooks process_;
};

}  // namespace si::dispatch
