#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "dispatch/invoice_table.h"
#include "dispatch/report_table.h"
#include "dispatch/serving_context.h"
#include "dispatch/transaction_table.h"

// The three sockets' command tables with their serving operations bound, as the application hands
// them to the listeners.
namespace si::dispatch {

struct UnconnectedOperations {
  QString socket;      // "report", "transaction", "invoice"
  QStringList names;   // in table order
};

class CommandTables {
 public:
  CommandTables(ServingContext& context, net::ServiceIdentity& identity, net::ListenerSet& listeners,
                net::ProcessHooks process);

  ReportTable report;
  TransactionTable transaction;
  InvoiceTable invoice;

  // Per socket, the operations its table names that have no serving operation yet.
  std::vector<UnconnectedOperations> unconnected() const;
  // One log line per socket with operations not connected yet.
  void logUnconnected() const;
};

}  // namespace si::dispatch
