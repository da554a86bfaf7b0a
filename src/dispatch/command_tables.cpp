/*
 * Builds the three sockets' command tables from the serving context and reports which of their
 * operations are not connected yet. unconnected() lists them per socket in the order report,
 * transaction, invoice. logUnconnected() writes one info line for each socket that has any and
 * skips sockets with none.
 */
#include "dispatch/command_tables.h"

#include "dispatch/log.h"

namespace si::dispatch {

CommandTables::CommandTables(ServingContext& context, net::ServiceIdentity& identity,
                             net::ListenerSet& listeners, net::ProcessHooks process)
    : report(context, identity, listeners, process), transaction(context), invoice(context, process) {}

std::vector<UnconnectedOperations> CommandTables::unconnected() const {
  return {{QStringLiteral("report"), report.unconnectedOperations()},
          {QStringLiteral("transaction"), transaction.unconnectedOperations()},
          {QStringLiteral("invoice"), invoice.unconnectedOperations()}};
}

void CommandTables::logUnconnected() const {
  for (const UnconnectedOperations& socket : unconnected()) {
    if (socket.names.isEmpty()) continue;
    qCInfo(lcDispatch).noquote() << socket.socket << "operations not connected yet:"
                                 << socket.names.join(QStringLiteral(", "));
  }
}

}  // namespace si::dispatch
