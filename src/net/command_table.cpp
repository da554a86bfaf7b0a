/*
 * Routes a command through a CommandTable, where the first matching row decides. Acknowledgement
 * rows write the slot state on the spot and call changed(). Follow-up and operation rows look up
 * the operation bound to the row's name and wrap it in a Request carrying the row number and a
 * copy of the command. Operations are bound through connectOperation after construction; a row
 * whose name is still unbound answers nothing.
 */
#include "net/command_table.h"

#include "net/connection.h"
#include "net/log.h"
#include "net/slot_state.h"
#include "text/cp1252.h"
#include "text/number_text.h"

namespace si::net {

namespace {

QStringList OperationNames(const std::vector<CommandRow>& rows) {
  QStringList names;
  for (const CommandRow& row : rows) {
    // Rows without an operation name (the acknowledgements) register no binding.
    if (row.operation) names << QLatin1String(row.operation);
  }
  return names;
}

// The numeric value of the text after a token, as the wire reads numbers.
double NumberAfter(QByteArrayView command, qsizetype tokenLength) {
  // The min keeps the slice in range: a command shorter than the token yields empty text.
  return text::ParseNumber(text::FromWire(command.sliced(std::min(tokenLength, command.size()))));
}

}  // namespace

CommandTable::CommandTable(const std::vector<CommandRow>& rows, QString family)
    : rows_(rows), family_(std::move(family)), operations_(OperationNames(rows)) {}

bool CommandTable::connectOperation(const QString& name, CommandOperation operation) {
  return operations_.bind(name, std::move(operation));
}

std::optional<Request> CommandTable::route(const ConnRef& conn, const QByteArray& command) {
  const int index = FirstMatchingRow(rows_, command);
  if (index < 0) return std::nullopt;
  const CommandRow& row = rows_[index];
  SlotState& state = conn.state();
  switch (row.kind) {
    case CommandRowKind::AckState1:
      state.AckState = 1;
      state.changed();
      return std::nullopt;
    case CommandRowKind::AckInvoiceList:
      // The number is read from character 37 onwards.
      state.AckNumber = NumberAfter(command, 36);
      state.AckState = 1;
      state.ReceiveBuffer.clear();
      state.changed();
      return std::nullopt;
    case CommandRowKind::AckInvoiceItems: {
      // A number outside 16 bits is a malformed acknowledgement: ignored.
      const QByteArray rest = command.mid(row.token.size()).trimmed();
      // ToInt16 gives no value outside 16 bits; for example, 40000 is ignored.
      const auto value = text::ToInt16(text::ParseNumber(text::FromWire(rest)));
      if (!value) {
        qCInfo(lcNet).noquote() << family_ << "slot" << conn.slot() << "ignores an acknowledgement out of range";
        return std::nullopt;
      }
      state.AckState = *value;
      state.ReceiveBuffer.clear();
      state.changed();
      return std::nullopt;
    }
    case CommandRowKind::FollowUp:
      // Any request running, queued or held back on this connection suppresses the follow-up.
      if (conn.connection().hasRequests()) {
        qCDebug(lcNet).noquote() << family_ << "slot" << conn.slot() << "row" << row.number
                                 << "arrived while a request is served: no reply";
        return std::nullopt;
      }
      break;
    case CommandRowKind::Operation:
      break;
  }
  const QString name = QLatin1String(row.operation);
  const CommandOperation* operation = operations_.find(name);
  if (!operation) {
    qCDebug(lcNet).noquote() << family_ << "slot" << conn.slot() << "row" << row.number
                             << "has no serving operation yet";
    return std::nullopt;
  }
  // The lambda keeps its own copies of the operation, the row number and the command, so the
  // Request stays valid after this call returns.
  return Request{name, [operation = *operation, number = row.number, command](ConnRef c) {
                   return operation(CommandRequest{std::move(c), number, command});
                 }};
}

bool CommandTable::immediate(const QByteArray& command) const {
  const int index = FirstMatchingRow(rows_, command);
  // Every row that is not an Operation, follow-ups included, is routed at once by the reading
  // code.
  return index >= 0 && rows_[index].kind != CommandRowKind::Operation;
}

}  // namespace si::net
